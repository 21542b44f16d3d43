/*
 * Checks that InOut picks the Japanese message for an I/O error code and that the program's folder
 * is returned with its closing delimiter.
 */
#include "convert_error.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ConvertError, ChoosesTheInOutMessageByErrorCode)
{
    // Code 32 stands for the codes without a message of their own, which get a general text
    // showing the number.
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

#ifdef _WIN32
TEST(Platform, FindsTheProgramsFolder)
{
    const std::string folder = Platform::ProgramFolder();
    EXPECT_TRUE(folder.ends_with('\\')) << folder;
    // Ties the test to an executable named convert_tests.exe.
    EXPECT_EQ(Platform::KindOf(folder + "convert_tests.exe"), Platform::TFileKind::Regular) << folder;
}
#else
TEST(Platform, FindsTheProgramsFolder)
{
    // The link leads to the running executable whatever the current folder is.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Platform::ProgramFolder(), executable.parent_path().string() + "/");
}
#endif

} // namespace
