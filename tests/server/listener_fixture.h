#pragma once
// The listener on a loopback port in front of the real request handler and a
// scripted core client, with version 3 configured and the whitelist off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intf/Qnutil_globals.h"
#include "server/Qnhttpreq.h"
#include "server/Qnlistener.h"
#include "server/Qnlistener_settings.h"
#include "server/Qnrequesthandler.h"
#include "tests/server/fake_core_client.h"
#include "tests/server/server_test_support.h"

namespace servertest {

inline constexpr const char* kLoopback = "127.0.0.1";

class ListenerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StagedComponents::Get();
        gSysCfgRow.Clear();
        gSysCfgRow.SetField(ebank::Field("Version", "3"));
        PublishListenerSettings();
        listener_.SetBindAddress(kLoopback);
        listener_.SetPort(0);
    }
    void TearDown() override {
        listener_.Stop();
        gSysCfgRow.Clear();
        gEnableWhiteList = false;
        gWhiteList.Clear();
        PublishListenerSettings();
    }

    void StartOrFail() {
        std::string error;
        ASSERT_TRUE(listener_.Start(error)) << error;
        ASSERT_TRUE(listener_.IsActive());
        ASSERT_GT(listener_.Port(), 0);
    }
    // The whitelist on with exactly these addresses.
    static void Whitelist(const std::vector<std::string>& addresses) {
        gEnableWhiteList = true;
        gWhiteList.Clear();
        for (const std::string& ip : addresses) {
            ebank::Row row;
            row.SetField(ebank::Field("ip", ip));
            gWhiteList.AddRow(row);
        }
        PublishListenerSettings();
    }

    FakeCoreClient client_;
    TQnHttpReq processor_{client_};
    TQnRequestHandler handler_{processor_, client_};
    TQnListener listener_{handler_};
};

}  // namespace servertest
