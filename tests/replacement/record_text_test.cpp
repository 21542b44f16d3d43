// The text of a replacement's record: its bytes as written, read back, and its largest size,
// through the parser and through the folder's reading of a record file.

#include "platform.h"
#include "record_text.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// A record as its text, in the tests' messages.
void PrintTo(const TRecordText& record, std::ostream* out)
{
    *out << FormatRecord(record);
}

namespace {

TReplacementEntry Entry(std::size_t folder, std::string shown, std::string target, bool existed, bool inPlace)
{
    return {folder, std::move(shown), std::move(target), ".quellgard-31.tmp", ".quellgard-32.bak", existed, inPlace};
}

TEST(RecordText, IsWrittenInItsLayout)
{
    const TRecordText record{{"", "../tex/"}, {Entry(0, "a.fnt", "a.fnt", true, false), Entry(1, "t", "b:\n", false, true)}};
    EXPECT_EQ(FormatRecord(record), "quellgard replacement 2\n"
                                    "1:2\n0:\n7:../tex/\n"
                                    "1:0\n5:a.fnt\n5:a.fnt\n17:.quellgard-31.tmp\n17:.quellgard-32.bak\n15:existed renamed\n"
                                    "1:1\n1:t\n3:b:\n\n17:.quellgard-31.tmp\n17:.quellgard-32.bak\n12:new in place\n"
                                    "end\n");
}

// Names that hold the layout's own bytes (':' only where a name may have it on every system),
// every flag, and an entry in each folder.
TEST(RecordText, ReadsBackWhatIsWritten)
{
    const std::vector<TRecordText> records = {
        {{""}, {Entry(0, "merged.fnt", "merged.fnt", true, false)}},
        {{"", "../a:b/", "sub\n12:x/"},
         {Entry(2, "7:line\nend\n", "7\nline\nend", true, true), Entry(1, "", "日本語.tex", false, false),
          Entry(0, "x/y", "3", false, true)}},
    };
    for (const auto& record : records) {
        const std::string text = FormatRecord(record);
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseRecord(text), record);
        EXPECT_FALSE(IsCutShortRecord(text));
        EXPECT_TRUE(IsCutShortRecord(text.substr(0, text.size() - 1)));
    }
}

// The flags are one of the four texts written, exactly: another is no record of this layout.
TEST(RecordText, RefusesFlagsThatItDoesNotWrite)
{
    const std::string text = FormatRecord({{""}, {Entry(0, "a", "a", true, false)}});
    const std::string written = "15:existed renamed\n";
    ASSERT_NE(text.find(written), std::string::npos);
    for (const std::string flags : {"14:existedrenamed\n", "15:existedin place\n", "16:existed renamed \n",
                                    "16:existed  renamed\n", "15:Existed renamed\n", "20:existed in renamed\n"}) {
        SCOPED_TRACE(flags);
        std::string garbled = text;
        garbled.replace(garbled.find(written), written.size(), flags);
        EXPECT_FALSE(ParseRecord(garbled).has_value());
    }
}

// A whole record is read up to RecordMaxSize bytes and no further, by the parser and from its file.
TEST(RecordText, IsReadUpToItsLargestSize)
{
    const struct {
        std::size_t Size;
        bool Read;
    } cases[] = {{RecordMaxSize - 1, true}, {RecordMaxSize, true}, {RecordMaxSize + 1, false}};
    TTempFolder temp;
    const Platform::TFolder folder(temp.Folder());
    ASSERT_TRUE(folder.IsOpen());
    for (const auto& [size, read] : cases) {
        SCOPED_TRACE(size);
        const std::string text = WholeRecordOfSize(size);
        ASSERT_EQ(text.size(), size);
        EXPECT_EQ(ParseRecord(text).has_value(), read);
        const std::string name = ".quellgard-" + std::to_string(size) + ".intent";
        WriteFile(temp.Path(name), TBytes(text.begin(), text.end()));
        const auto file = folder.ReadOwnFile(name, RecordMaxSize);
        EXPECT_EQ(file.has_value(), read);
        EXPECT_TRUE(!file || *file == text) << "read whole";
    }
}

} // namespace
