// The qncrypt tool, run as a program, and its files read by the staged
// libCrypt (and the reverse).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "intf/Cryptintf.h"
#include "tests/components/component_test_support.h"

namespace {

using componenttest::TempFolder;

// The key file gets this text plus a line break, while the library calls below get it bare. Both
// must give the same key, so these tests also cover the tool's trimming of the line break.
const std::string kPassword = "Qn9gA9pE3zAj1LmN4qFn";
const std::string kPlain = "<ini><section name=\"APPLICATION.LANG\"><Language>Traditional Chinese</Language>"
                           "</section></ini>\n";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before a tool run can read it.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Google Test builds a new fixture for each test, so each one starts with its own folder holding a
// fresh key file and plain text.
class QncryptTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Path("qn.key"), kPassword + "\n");
        WriteBytes(Path("plain.xml"), kPlain);
    }

    std::string Path(const std::string& name) const { return folder_.File(name); }

    // Runs the tool with the arguments (shell words); the exit code, and the
    // tool's messages in `errors`.
    int Run(const std::string& arguments, std::string* errors = nullptr) const {
        // QNCRYPT_TOOL must be a string literal, since it is joined to its neighbours at compile
        // time. The shell reads the arguments, so paths need their own quotes, and a test can add
        // "<" and ">" redirections of its own. Only the error stream is captured here, and each
        // run overwrites the messages of the one before.
        const std::string command = "'" QNCRYPT_TOOL "' " + arguments + " 2>'" + Path("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        if (errors != nullptr) *errors = ReadBytes(Path("stderr.txt"));
        // A shell that could not be started or was ended by a signal gives -1, which no test
        // expects as a status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string KeyArgument() const { return "--key-file '" + Path("qn.key") + "'"; }

    TempFolder folder_;
};

TEST_F(QncryptTest, EncryptsAndDecryptsFilesAndStreams) {
    ASSERT_EQ(Run("encrypt " + KeyArgument() + " '" + Path("plain.xml") + "' '" + Path("SYSCONFIG.XML") + "'"), 0);
    // The file starts with four letters and a version byte of 2. The tampering in the failure test
    // relies on this layout.
    EXPECT_EQ(ReadBytes(Path("SYSCONFIG.XML")).substr(0, 5), std::string("QNCF\x02"));
    ASSERT_EQ(Run("decrypt " + KeyArgument() + " '" + Path("SYSCONFIG.XML") + "' '" + Path("back.xml") + "'"), 0);
    EXPECT_EQ(ReadBytes(Path("back.xml")), kPlain);

    // "-" stands for standard input and output.
    ASSERT_EQ(Run("encrypt " + KeyArgument() + " - - <'" + Path("plain.xml") + "' >'" + Path("piped.enc") + "'"), 0);
    ASSERT_EQ(Run("decrypt " + KeyArgument() + " '" + Path("piped.enc") + "' - >'" + Path("piped.xml") + "'"), 0);
    EXPECT_EQ(ReadBytes(Path("piped.xml")), kPlain);
}

TEST_F(QncryptTest, ItsFilesAreLibCryptsFiles) {
    platform::ModuleHandle module = componenttest::LoadStaged(CRYPT_MODULE);
    ASSERT_NE(module, nullptr);
    const CryptIntf crypt(module);

    ASSERT_EQ(Run("encrypt " + KeyArgument() + " '" + Path("plain.xml") + "' '" + Path("by_tool.xml") + "'"), 0);
    std::string text;
    // The last two arguments must match those of EncryptFile below; together the two calls check
    // the format in both directions.
    ASSERT_TRUE(crypt.DecryptFile(text, Path("by_tool.xml"), kPassword, 4, 1));
    EXPECT_EQ(text, kPlain);

    ASSERT_TRUE(crypt.EncryptFile(Path("by_library.xml"), kPassword, "<ini/>", 4, 1));
    ASSERT_EQ(Run("decrypt " + KeyArgument() + " '" + Path("by_library.xml") + "' '" + Path("out.xml") + "'"), 0);
    EXPECT_EQ(ReadBytes(Path("out.xml")), "<ini/>");
}

// Every failure has its own code and exit status, and writes no output.
TEST_F(QncryptTest, FailuresNameTheirCodeAndWriteNothing) {
    ASSERT_EQ(Run("encrypt " + KeyArgument() + " '" + Path("plain.xml") + "' '" + Path("good.enc") + "'"), 0);
    // Index 4 is the byte right after "QNCF", so only the version changes and the rest stays a
    // good file.
    std::string versionThree = ReadBytes(Path("good.enc"));
    versionThree[4] = 3;
    WriteBytes(Path("v3.enc"), versionThree);
    std::string tampered = ReadBytes(Path("good.enc"));
    // Flipping one bit in the middle leaves the header readable, so the failure has to come from
    // the check of the content, not of the format.
    tampered[tampered.size() / 2] ^= 0x20;
    WriteBytes(Path("tampered.enc"), tampered);
    // Forty bytes keep the letters and the version intact, yet the expected code is ET17104: a
    // file cut this short counts as not encrypted rather than as damaged.
    WriteBytes(Path("cut.enc"), ReadBytes(Path("good.enc")).substr(0, 40));
    WriteBytes(Path("other.key"), "another password\r\n");
    WriteBytes(Path("empty.key"), "\n");

    const std::string out = " '" + Path("out.xml") + "'";
    struct Case {
        std::string arguments;
        int status;
        const char* code;
    };
    // Status 2 stands for a command line that was refused before any file was opened, status 1 for
    // a failure after that.
    const Case cases[] = {
        {"", 2, "ET17101"},
        {"encrypt '" + Path("plain.xml") + "'" + out, 2, "ET17101"},  // no key file
        {"shred " + KeyArgument() + " a b", 2, "ET17101"},
        {"decrypt --verbose " + KeyArgument() + " a b", 2, "ET17101"},
        {"encrypt --key-file '" + Path("none.key") + "' '" + Path("plain.xml") + "'" + out, 1, "ET17102"},
        {"encrypt --key-file '" + Path("empty.key") + "' '" + Path("plain.xml") + "'" + out, 1, "ET17102"},
        {"encrypt " + KeyArgument() + " '" + Path("none.xml") + "'" + out, 1, "ET17103"},
        {"decrypt " + KeyArgument() + " '" + Path("plain.xml") + "'" + out, 1, "ET17104"},
        {"decrypt " + KeyArgument() + " '" + Path("v3.enc") + "'" + out, 1, "ET17105"},
        {"decrypt " + KeyArgument() + " '" + Path("tampered.enc") + "'" + out, 1, "ET17106"},
        {"decrypt " + KeyArgument() + " '" + Path("cut.enc") + "'" + out, 1, "ET17104"},
        {"decrypt --key-file '" + Path("other.key") + "' '" + Path("good.enc") + "'" + out, 1, "ET17106"},
        {"encrypt " + KeyArgument() + " '" + Path("plain.xml") + "' '" + Path("no/such/folder.enc") + "'", 1,
         "ET17107"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(Run(c.arguments, &errors), c.status) << c.arguments;
        EXPECT_NE(errors.find(c.code), std::string::npos) << c.arguments << ": " << errors;
        // The password must not show up in a message, whatever the failure.
        EXPECT_EQ(errors.find(kPassword), std::string::npos);
        // The cases share out.xml and nothing removes it between them, so a file left by one case
        // would fail the later ones as well.
        EXPECT_FALSE(std::ifstream(Path("out.xml")).good()) << c.arguments;
    }
}

}  // namespace
