/*
 * Pins down the exact texts that users see when a conversion fails. Two tests compare the messages
 * built from error codes and lists of leftover files with tables of expected strings. The later
 * ones make real loads fail, on a file too large for memory and on one that gives fewer bytes than
 * its size says, and read the message through LoadFailure. Conditions that a system cannot provide
 * end in a skip rather than a failure. The program folder lookup is tested here too, once for
 * Windows and once for other systems.
 */
#include "byte_image_file.h"
#include "convert_error.h"
#include "platform.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace {

TEST(ConvertError, ChoosesTheInOutMessageByErrorCode)
{
    // The last row has a code without a text of its own: it must give the general I/O text with
    // the number in it.
    const std::pair<int, const char*> cases[] = {
        {2, "ファイルが見つかりません"},
        {3, "不正なファイル名です"},
        {4, "オープンしたファイルが多すぎます"},
        {5, "ファイルへのアクセスが拒否されました"},
        {100, "ファイルの末尾以降を読み込みました"},
        {101, "ディスクがいっぱいです"},
        {106, "入力値が数値ではありません"},
        {32, "I/O エラー (32)"},
    };
    for (const auto& [code, message] : cases)
        EXPECT_STREQ(ConvertError::InOut(code).what(), message) << code;
}

// What a failed replacement says of each output it could not put back, and of hidden files left.
TEST(ConvertError, NamesEveryOutputNotPutBackAndEveryHiddenFileLeft)
{
    using ConvertError::TNotRestored;
    // Where a case is given this text, it must stay whole at the front of the message, with what
    // was left on the disk told after it.
    const std::string failure = "ファイル c.png を作成できません";
    // The strings copy each text while the temporary exception behind what() still lives; plain
    // pointers would dangle once the table is built. In TNotRestored an empty second field means
    // there was no old file, so the text speaks of removing. True in the third means nothing is at
    // the target now, so the text leaves out that it holds the new output.
    const std::pair<std::string, std::string> cases[] = {
        {ConvertError::OutputsNotRestored(failure, {TNotRestored{"a.tex", "/o/.quellgard-1.bak", false}}).what(),
         failure + ", and a.tex could not be put back: it holds the new output, and its old bytes are kept in "
                   "/o/.quellgard-1.bak"},
        {ConvertError::OutputsNotRestored(failure, {TNotRestored{"a.tex", "/o/.quellgard-1.bak", true},
                                                    TNotRestored{"b.fnt", "", false}})
             .what(),
         failure + ", and a.tex could not be put back: its old bytes are kept in /o/.quellgard-1.bak; and b.fnt "
                   "could not be removed: it holds the new output, where there was no file before"},
        {ConvertError::WithHiddenFilesLeft(TConvertError(failure), {"/o/.quellgard-2.tmp"}).what(),
         failure + "; the hidden file /o/.quellgard-2.tmp is left behind; the next Generate into the same folder "
                   "removes it"},
        {ConvertError::WithHiddenFilesLeft(TConvertError(failure), {}).what(), failure},
        {ConvertError::HiddenFilesLeftWarning({"/o/.quellgard-2.tmp", "/o/.quellgard-3.bak"}),
         "Warning: the hidden files /o/.quellgard-2.tmp, /o/.quellgard-3.bak are left behind; the next Generate "
         "into the same folder removes them"},
        {ConvertError::OutputFolderBusy("/o/", 5).what(),
         "The output folder /o/ is in use by another Generate: nothing was written after waiting 5 seconds"},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(message, expected);
}

#ifdef _WIN32
TEST(Platform, FindsTheProgramsFolder)
{
    // The ending delimiter is part of the result: callers append a file name to it directly, as
    // the next check does.
    const std::string folder = Platform::ProgramFolder();
    EXPECT_TRUE(folder.ends_with('\\')) << folder;
    EXPECT_EQ(Platform::KindOf(folder + "convert_tests.exe"), Platform::TFileKind::Regular) << folder;
}
#else
// The build knows where it put this test; the program finds the same folder by itself.
TEST(Platform, FindsTheProgramsFolder)
{
    // Paths compare part by part, so doubled slashes make no difference, but a missing one at the
    // end does.
    EXPECT_EQ(std::filesystem::path(Platform::ProgramFolder()), std::filesystem::path(TEST_PROGRAM_FOLDER "/"));
}
#endif

// Gives the message of a load that must fail. A load that succeeds gives a sentence no test
// expects, so the caller's comparison fails and shows it.
std::string LoadFailure(const std::string& path)
{
    // Empty at the start, so a size of 0 after the failure shows that no part of the file was
    // kept.
    TMemoryStream image;
    try {
        LoadFromFile(image, path, path);
    } catch (const TConvertError& error) {
        EXPECT_EQ(image.Size(), 0u) << "a failed load keeps the image as it was";
        return error.what();
    }
    return "the load succeeded";
}

// A sparse file far larger than the memory of any machine this runs on.
TEST(ConvertError, ReportsAFileTooLargeForMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // A skip returns from the test at once, so the code below is still compiled here but not run.
    GTEST_SKIP() << "AddressSanitizer's allocator stops the program instead of failing the allocation";
#elif defined(_WIN32)
    GTEST_SKIP() << "mingw's runtime cannot make a file of a tebibyte";
#endif
    TTempFolder folder;
    constexpr std::uintmax_t OneTebibyte = std::uintmax_t{1} << 40;
    WriteFile(folder.Path("huge.tex"), {});
    // The file grows to 2^40 bytes without any being written, which takes hardly any disk space
    // where sparse files are supported.
    std::filesystem::resize_file(FileSystemPath(folder.Path("huge.tex")), OneTebibyte);
    EXPECT_EQ(LoadFailure(folder.Path("huge.tex")), "メモリストリームの拡大中にメモリが足りなくなりました");
}

#ifndef _WIN32
// Files of the kernel's attribute file system say they hold a page but give a few bytes: a short read.
TEST(ConvertError, ReportsAShortRead)
{
    const std::array candidates = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                                   "/sys/power/state", "/sys/kernel/kexec_loaded"};
    for (const char* path : candidates) {
        // With an error code, file_size reports a missing candidate instead of throwing. Its
        // result is then the largest integer, which any content is shorter than, so the condition
        // below has to look at the error first.
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        std::ifstream file(path, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(file), {}};
        if (!error && std::filesystem::is_regular_file(path) && content.size() < size) {
            // One file that reads short is enough; the remaining candidates are not tried.
            EXPECT_EQ(LoadFailure(path), "ストリームからの読み込みエラー") << path;
            return;
        }
    }
    GTEST_SKIP() << "no file here reads shorter than its size";
}
#endif

} // namespace
