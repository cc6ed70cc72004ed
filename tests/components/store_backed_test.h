#pragma once
// The fixture of the components that answer from the configuration store:
// the staged libPubInfo, started through the main program's wrapper.

#include <gtest/gtest.h>

#include <string>

#include "ebank/ini.h"
#include "intf/Pubinfointf.h"
#include "tests/components/component_test_support.h"

namespace componenttest {

class StoreBackedTest : public ::testing::Test {
protected:
    void SetUp() override {
        pubInfo_ = LoadStaged(PUBINFO_MODULE);
        ASSERT_NE(pubInfo_, nullptr);
        store_.Init(pubInfo_);
    }

    // Stores a system configuration that names only the language.
    void SetLanguage(const std::string& language) const {
        ebank::Ini config;
        config.SetValue("APPLICATION.LANG", "Language", language);
        store_.SetIni("SYSCONFIG_DATA", config);
    }

    platform::ModuleHandle pubInfo_ = nullptr;
    PubInfoIntf store_;
};

}  // namespace componenttest
