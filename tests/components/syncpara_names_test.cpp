// Which parameter files libSyncPara may write, and the digest it compares.

#include "components/syncpara/parameter_sync.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncParaFileNames, OnlyTheFourKnownNamesAreAccepted) {
    for (const char* name : {"LANGUAGEDATA.XML", "ERRORDATA.XML", "TRANSCFG.XML", "TRANSFRQ.XML"}) {
        EXPECT_TRUE(syncpara::IsAcceptedFileName(name)) << name;
    }
    for (const char* name : {"", "SYSCONFIG.XML", "languagedata.xml", "../SysProp/TRANSCFG.XML", "/etc/passwd",
                             "SysProp/ERRORDATA.XML", "TRANSFRQ.XML ", "TRANSFRQ.XML\n", "..", "TRANSCFG.XML/"}) {
        EXPECT_FALSE(syncpara::IsAcceptedFileName(name)) << name;
    }
}

TEST(SyncParaDigest, IsLowerCaseSm3Hex) {
    // SM3 of "abc" from the standard's example.
    EXPECT_EQ(syncpara::Sm3Hex("abc"), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    EXPECT_EQ(syncpara::Sm3Hex("").size(), 64u);
}

}  // namespace
