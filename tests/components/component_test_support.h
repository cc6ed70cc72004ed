#pragma once
// Helpers of the tests that run against the staged component libraries.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "ebank/exception.h"
#include "platform/module_loader.h"
#include "platform/thread_info.h"

namespace componenttest {

// Loads a staged component by its path; the test fails when it does not load.
inline platform::ModuleHandle LoadStaged(const char* path) {
    platform::ModuleHandle module = platform::LoadModule(path);
    EXPECT_NE(module, nullptr) << path << ": " << platform::LastModuleError();
    return module;
}

// A fresh folder of its own for the test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("qn-components-" + std::to_string(platform::CurrentThreadId()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The items of a caught exception, joined by "|" for short expectations.
inline std::string Items(const ebank::TException& failure) {
    std::string joined;
    for (const std::string& item : failure.GetErrors()) joined += (joined.empty() ? "" : "|") + item;
    return joined;
}

// Runs the call and returns what it threw: the items of a TIOException with
// detail "" prefixed by "io:", of another TException by "ex:"; "" when
// nothing was thrown.
template <typename Call>
std::string ThrownBy(Call&& call) {
    try {
        call();
    } catch (const ebank::TIOException& failure) {
        return (failure.GetDetail().empty() ? "io:" : "io+detail:") + Items(failure);
    } catch (const ebank::TException& failure) {
        return "ex:" + Items(failure);
    }
    return "";
}

}  // namespace componenttest
