#pragma once
// A fresh log folder per test, removed afterwards, and the logger's state put back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "intf/Qnlog.h"
#include "intf/Qnutil_globals.h"

class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("qnlog-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        // Two levels that do not exist yet: the logger makes them.
        gLogFolder = (root_ / "Bin" / ".." / "log").string() + "/";
    }

    void TearDown() override {
        gLogFolder.clear();
        gLogFileName = "";
        gA2LogEnabled = false;
        gCoreConfigRow.Clear();
        std::filesystem::remove_all(root_);
    }

    std::string LogPath(const std::string& fileName) const { return gLogFolder + fileName; }

    // Everything in the day files whose names end with the suffix, so that a
    // test running across midnight still finds its lines.
    std::string ReadDayFiles(const std::string& suffix) const {
        std::string text;
        if (!std::filesystem::is_directory(gLogFolder)) return text;
        for (const auto& entry : std::filesystem::directory_iterator(gLogFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 8 + suffix.size() && name.compare(8, std::string::npos, suffix) == 0) {
                text += ReadFile(entry.path().string());
            }
        }
        return text;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path root_;
};
