/*
 * Checks the library's helpers: a string buffer that grows in chunks, functions to replace, trim,
 * split and join text, exceptions that carry a list of codes, a time value and a reentrant lock.
 * Most of the string tests walk a table of cases and print the input when one fails, so a new edge
 * case is one more table row. The exceptions hold their codes in a StringVector, and their message
 * is those codes joined by a separator.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

#include "ebank/exception.h"
#include "ebank/locker.h"
#include "ebank/string_buffer.h"
#include "ebank/string_util.h"
#include "ebank/string_vector.h"
#include "ebank/sys_date_time.h"

using namespace ebank;

namespace {

TEST(StringBuffer, ReturnsEverythingAppendedAcrossChunks) {
    const struct {
        int first;
        int next;
        std::string text;
    } cases[] = {
        {4, 3, "abcdefghij"},      // four chunks, the last one empty
        {4, 3, "abcd"},            // exactly the first chunk
        {4, 3, "abcdefg"},         // first and second exactly full
        {1, 1, "xyz"},
        {10240, 10240, ""},
        {3, 2, std::string("a\0b\0c", 5)},  // zero bytes are characters too
        {0, 0, "sizes below one still hold text"},
    };
    for (const auto& c : cases) {
        // The first size is for the first chunk and the second for the later ones. Ten characters
        // at sizes 4 and 3 fill 4 + 3 + 3 exactly, so that text ends on a chunk boundary.
        StringBuffer buffer(c.first, c.next);
        buffer.AppendChars(c.text);
        EXPECT_EQ(buffer.ToString(), c.text) << c.first << "/" << c.next;
    }
}

TEST(StringBuffer, AppendStringAndCharsAgree) {
    // With chunks of two, each of the two-character appends below starts in one chunk and ends in
    // the next.
    StringBuffer buffer(2, 2);
    buffer.Append('<');
    buffer.AppendString("ab");
    buffer.AppendChars("cd");
    buffer.Append('>');
    EXPECT_EQ(buffer.ToString(), "<abcd>");
    EXPECT_EQ(buffer.ToString(), "<abcd>");  // reading does not consume
}

TEST(StringUtil, ReplaceAll) {
    // Matches are taken from the left and do not overlap: in "aaa" the first two characters become
    // "b" and the third is left over, giving "ba". An empty pattern matches nothing and returns
    // the text unchanged.
    const struct {
        std::string text, pattern, replacement, expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},
        {"", "x", "y", ""},
        {"a\\b\\", "\\", "\\\\", "a\\\\b\\\\"},
        {"xx", "x", "xx", "xxxx"},  // the replacement is not searched again
        {"abc", "", "y", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(StringUtil, TrimTakesOnlyBlanks) {
    // A blank is the space character alone. A tab or newline stops the trimming and also shields
    // any spaces behind it, so "\ta \t" comes back whole.
    const struct {
        std::string text, left, right, both;
    } cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"\ta \t", "\ta \t", "\ta \t", "\ta \t"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {" \n", "\n", " \n", "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringTrimLeft(c.text), c.left) << "[" << c.text << "]";
        EXPECT_EQ(StringTrimRight(c.text), c.right) << "[" << c.text << "]";
        EXPECT_EQ(StringTrim(c.text), c.both) << "[" << c.text << "]";
    }
}

TEST(StringVector, Split) {
    // A delimiter closes the item before it, so one at the end adds no empty item, while a leading
    // or doubled one does. A single backslash before the delimiter keeps it inside the item, and
    // that backslash is dropped even when unescape is false. Two backslashes leave the delimiter a
    // real one; unescape then reduces them to one, otherwise both stay.
    const struct {
        std::string text, delimiter;
        bool unescape;
        StringVector expected;
    } cases[] = {
        {"a\r\nb\r\n", "\r\n", true, {"a", "b"}},
        {"\r\na", "\r\n", true, {"", "a"}},
        {"a\r\n\r\nb", "\r\n", true, {"a", "", "b"}},
        {"\r\n", "\r\n", true, {""}},
        {"ET1", "\r\n", true, {"ET1"}},
        {"a\\;b;c", ";", true, {"a;b", "c"}},
        {"a\\\\;b", ";", true, {"a\\", "b"}},
        {"a\\\\\\;b", ";", true, {"a\\\\", "b"}},
        {"a\\;b;c", ";", false, {"a;b", "c"}},
        {"a\\\\;b", ";", false, {"a\\\\", "b"}},
        {"\\\\", "abc", true, {"\\\\"}},  // shorter than the delimiter: unchanged
        {"\\;", ";", true, {";"}},        // an escaped delimiter at position 1
        {";;", ";", true, {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringVector(c.text, c.delimiter, c.unescape), c.expected) << c.text << " at " << c.delimiter;
    }
}

TEST(StringVector, SplitOfEmptyTextOrDelimiterKeepsTheContent) {
    // Empty text or an empty delimiter makes Split return without touching the items. A split that
    // does run replaces them, as the last step shows.
    StringVector items{"kept"};
    items.Split("", ";", true);
    EXPECT_EQ(items, StringVector{"kept"});
    items.Split("a;b", "", true);
    EXPECT_EQ(items, StringVector{"kept"});
    EXPECT_TRUE(StringVector("", ";", true).empty());
    items.Split("x", ";", true);
    EXPECT_EQ(items, StringVector{"x"});
}

TEST(StringVector, Join) {
    // A separator inside an item gets a backslash in front. A backslash at the end of an item is
    // doubled, since it would otherwise escape the separator that follows. The trailing flag adds
    // one separator even when there are no items.
    const struct {
        StringVector items;
        std::string separator;
        bool trailing;
        std::string expected;
    } cases[] = {
        {{"a;b", "c\\"}, ";", false, "a\\;b;c\\\\"},
        {{}, ";", false, ""},
        {{}, ";", true, ";"},
        {{"ED11101"}, "\r\n", false, "ED11101"},
        {{"A", "B"}, "\r\n", true, "A\r\nB\r\n"},
        {{"", ""}, ";", false, ";"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.items.Join(c.separator, c.trailing), c.expected);
    }
}

TEST(StringVector, JoinAndSplitRoundTripItemsWithoutBackslashes) {
    // The list ends in a non-empty item. A final empty one would be written as just a closing
    // delimiter, which Split does not turn into an item, so it would be lost.
    const StringVector items{"ET10016", "param one", "", "x;y", "last"};
    EXPECT_EQ(StringVector(items.Join("\r\n", false), "\r\n", true), items);
    EXPECT_EQ(StringVector(items.Join(";", false), ";", true), items);
}

TEST(TException, ItemsOrderAndMessage) {
    TException inner(StringVector{"B", "C"});
    // The wrapped exception's codes come first and the new code follows, so the list reads from
    // the innermost failure outwards.
    TException outer("A", inner);
    EXPECT_EQ(outer.GetErrors(), (StringVector{"B", "C", "A"}));
    EXPECT_EQ(outer.Message("\r\n", false), "B\r\nC\r\nA");
    EXPECT_EQ(outer.Message("\r\n", true), "B\r\nC\r\nA\r\n");

    outer.AddErrors({"D", "E"});
    EXPECT_EQ(outer.GetErrors(), (StringVector{"B", "C", "A", "D", "E"}));
    EXPECT_EQ(TException("ED11101").Message("\r\n", false), "ED11101");
}

// Whoever catches it as std::exception still learns its codes.
TEST(TException, WhatCarriesTheItems) {
    TException failure("A", TException("B"));
    failure.AddErrors({"C"});
    // A code was added after construction and a copy is thrown, so what() has to follow later
    // additions and survive copying.
    const TException copy = failure;
    try {
        throw copy;
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "B\r\nA\r\nC");
    }
    // The detail stays out of what(); a handler that wants it has to call GetDetail.
    EXPECT_STREQ(TIOException("ED1", "detail").what(), "ED1");
}

TEST(TException, IOExceptionIsCaughtAsTExceptionAndKeepsItsDetail) {
    try {
        throw TIOException("ED1", "detail");
    } catch (const TException& e) {
        EXPECT_EQ(e.GetErrors(), StringVector{"ED1"});
        // This works because the exception was caught by reference. Caught by value, it would be
        // sliced to a TException and the cast would give null.
        const auto* io = dynamic_cast<const TIOException*>(&e);
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->GetDetail(), "detail");
        TIOException copy(*io);
        EXPECT_EQ(copy.GetDetail(), "detail");
        EXPECT_EQ(copy.GetErrors(), StringVector{"ED1"});
    }
}

TEST(TSysDateTime, TakesTheCurrentTimeAndAGivenOne) {
    // Reading the clock before and after brackets the object's own reading, so the test holds even
    // if the second changes in between.
    const std::time_t before = std::time(nullptr);
    TSysDateTime now;
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);

    now.SetTime(0);
    EXPECT_EQ(now.GetTime(), 0);
    // Times before the epoch are stored as given, not clamped to zero.
    now.SetTime(-5);
    EXPECT_EQ(now.GetTime(), -5);
    EXPECT_LE(now.GetTick(), 0xFFFFFFFFull);  // a 32-bit tick widened
}

TEST(TLocker, IsReentrantAndWorksWithLockGuard) {
    TLocker locker;
    int guarded = 0;
    {
        // The guard needs the lowercase lock and unlock, while the code inside uses Lock and
        // Unlock on the same object. With a plain mutex the inner Lock would be an error or a
        // deadlock. Each Lock needs its own Unlock before other threads can get in.
        std::lock_guard<TLocker> outer(locker);
        locker.Lock();  // the holder may take it again
        ++guarded;
        locker.Unlock();
    }
    std::unique_lock<TLocker> again(locker);
    EXPECT_TRUE(again.owns_lock());
    EXPECT_EQ(guarded, 1);
}

}  // namespace
