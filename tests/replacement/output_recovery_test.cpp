// The replacement of a set of outputs driven directly, on a machine shared by several users:
// records and links that others planted, runs killed at each call and their folders moved,
// another user's run killed in a shared folder, and a link swapped in during a write in place.
// The tests that act as other users need root, and skip without it.

#include "output_error.h"
#include "output_file.h"
#include "output_target.h"
#include "platform.h"
#include "record_text.h"
#include "replacement_record.h"
#include "write_faults.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using TOutputs = std::map<std::string, TBytes>;

// Writes outputs (full names and bytes) as one set; the warnings of the run, or its message.
struct TWriteResult {
    bool Written = false;
    std::string Message;
    std::vector<std::string> Warnings;
};

TWriteResult WriteSet(const TOutputs& outputs)
{
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : outputs)
        paths.push_back(path);
    TWriteResult result;
    try {
        result.Warnings = WriteOutputs(paths, [&](TOutputFolders& folders) {
            std::vector<std::unique_ptr<TOutputFile>> files;
            std::vector<std::reference_wrapper<TOutputFile>> all;
            for (const auto& [path, bytes] : outputs) {
                files.push_back(std::make_unique<TOutputFile>(folders, path, path));
                files.back()->Write(bytes);
                all.emplace_back(*files.back());
            }
            TOutputFile::CommitAll(all);
        });
        result.Written = true;
    } catch (const TOutputError& error) {
        result.Message = error.what();
    }
    return result;
}

std::vector<std::string> HiddenFilesIn(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const auto& name : FolderEntries(folder))
        if (name.starts_with(".quellgard-"))
            hidden.push_back(name);
    return hidden;
}

// A record that is the user's own but no whole record: set aside, named in a warning, and the
// set written all the same.
// Invariant 4 (output_file.h).
TEST(OwnRecord, ThatIsGarbledIsSetAsideAndNamedInAWarning)
{
    const std::string firstLine = "quellgard replacement 2\n";
    const std::vector<std::pair<const char*, std::string>> garbled = {
        {"a length that wraps", firstLine + "1:1\n0:\n1:0\n18446744073709551594:x\nend\n"},
        {"five empty fields", "quellgard replacement 1\n0:\n0:\n0:\n0:\n0:\nend\n"},
        {"empty fields of this layout", firstLine + "1:1\n0:\n0:\n0:\n0:\n0:\n0:\n0:\nend\n"},
        {"random bytes", std::string(2000, '\x9c') + "end\n"},
        {"a whole record one byte over the largest size", WholeRecordOfSize(RecordMaxSize + 1)},
        {"4 MiB", firstLine + std::string(std::size_t{4} << 20, 'x') + "end\n"},
    };
    for (const auto& [label, text] : garbled) {
        SCOPED_TRACE(label);
        TTempFolder folder;
        const std::string record = folder.Path(".quellgard-444.intent");
        WriteFile(record, TBytes(text.begin(), text.end()));
        const TOutputs outputs = {{folder.Path("a.out"), PatternBytes(100, 1)}, {folder.Path("b.out"), PatternBytes(50, 2)}};
        const auto started = std::chrono::steady_clock::now();
        const TWriteResult result = WriteSet(outputs);
        RecordProperty(label, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - started).count()));
        ASSERT_TRUE(result.Written) << result.Message;
        for (const auto& [path, bytes] : outputs)
            EXPECT_EQ(ReadFile(path), bytes);
        ASSERT_EQ(result.Warnings.size(), 1u);
        EXPECT_EQ(result.Warnings.front(), OutputError::RecordSetAsideWarning(record, record + ".garbled"));
        EXPECT_EQ(ReadFile(record + ".garbled"), TBytes(text.begin(), text.end()));
        EXPECT_EQ(HiddenFilesIn(folder.Folder()), std::vector<std::string>{".quellgard-444.intent.garbled"});
    }
}

#ifndef _WIN32
// Links of the user's own at the names of an interrupted replacement's hidden files: a record's
// name a link to a whole record that would remove an output, an in-place entry's backup name a
// link to other bytes. Neither is followed: the output and the file linked to keep their bytes,
// and the set is written.
// Invariant 5 (output_file.h).
TEST(OwnRecord, ALinkAtARecordsOrABackupsNameIsNotFollowed)
{
    const auto entry = [](const char* flags) {
        TReplacementEntry named{0, "keep.fnt", "keep.fnt", ".quellgard-5.tmp", ".quellgard-6.bak", false, false};
        named.Existed = std::string_view(flags).starts_with("existed");
        named.InPlace = std::string_view(flags).ends_with("in place");
        return FormatRecord({{""}, {named}});
    };
    const struct {
        const char* Label;
        std::string LinkedText;
        const char* LinkName;
        std::string RecordText;
        std::vector<std::string> HiddenAfter;
    } rows[] = {
        // No record that could be read: set aside, the link itself.
        {"a record's name", entry("new renamed"), ".quellgard-7.intent", "", {".quellgard-7.intent.garbled"}},
        {"a backup's name", "other bytes", ".quellgard-6.bak", entry("existed in place"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        TTempFolder folder, elsewhere;
        const std::string keep = folder.Path("keep.fnt");
        WriteFile(keep, PatternBytes(30, 80));
        const std::string linked = elsewhere.Path("linked");
        WriteFile(linked, TBytes(row.LinkedText.begin(), row.LinkedText.end()));
        ASSERT_EQ(symlink(linked.c_str(), folder.Path(row.LinkName).c_str()), 0);
        if (!row.RecordText.empty()) {
            WriteFile(folder.Path(".quellgard-7.intent"), TBytes(row.RecordText.begin(), row.RecordText.end()));
            ASSERT_EQ(chmod(folder.Path(".quellgard-7.intent").c_str(), 0644), 0);
            WriteFile(folder.Path(".quellgard-5.tmp"), PatternBytes(30, 81));
        }
        const TOutputs outputs = {{folder.Path("a.out"), PatternBytes(10, 82)}};
        const TWriteResult result = WriteSet(outputs);
        EXPECT_TRUE(result.Written) << result.Message;
        EXPECT_EQ(ReadFile(keep), PatternBytes(30, 80));
        EXPECT_EQ(ReadFile(linked), TBytes(row.LinkedText.begin(), row.LinkedText.end()));
        EXPECT_EQ(HiddenFilesIn(folder.Folder()), row.HiddenAfter);
    }
}

// The record's names are on the disk before the first output is replaced, and the outputs' new
// names before the run says it succeeded: a folder flush before the first rename and one after
// the last.
// Invariant 3 (output_file.h).
TEST(FolderFlush, ComesBeforeTheFirstRenameAndAfterTheLast)
{
    TTempFolder folder;
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing" : "new outputs");
        Platform::PlanWriteFaults({});
        const TWriteResult result = WriteSet({{folder.Path("a.fnt"), PatternBytes(10, 83)}, {folder.Path("a.tex"), PatternBytes(10, 84)}});
        ASSERT_TRUE(result.Written) << result.Message;
        const auto kinds = Platform::WriteCallKinds();
        const auto first = std::find(kinds.begin(), kinds.end(), Platform::TWriteCall::Rename);
        const auto last = std::find(kinds.rbegin(), kinds.rend(), Platform::TWriteCall::Rename).base();
        ASSERT_NE(first, kinds.end());
        EXPECT_NE(std::find(kinds.begin(), first, Platform::TWriteCall::FolderFlush), first) << "before the first rename";
        EXPECT_NE(std::find(last, kinds.end(), Platform::TWriteCall::FolderFlush), kinds.end()) << "after the last rename";
    }
    Platform::PlanWriteFaults({});
}

Platform::TWriteFaults DyingAt(int call)
{
    Platform::TWriteFaults faults;
    faults.DieAt = call;
    return faults;
}

// A run killed at each call of its write path, its folder then moved: the next run there, of
// other outputs in the same folders, finishes or undoes the killed one's set from the names in its records, and
// leaves no hidden file.
class KilledThenMoved : public ::testing::TestWithParam<bool> {};

// Runs work in a child process; its exit status, or -1 when it was killed.
int InChild(const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        std::_Exit(work());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Invariants 2 and 4 (output_file.h).
TEST_P(KilledThenMoved, TheNextRunLeavesTheSetWhole)
{
    TTempFolder work;
    const std::string texture = GetParam() ? "tex/b.out" : "b.out";
    const auto setIn = [&](const std::string& folder, std::uint8_t seed) {
        return TOutputs{{work.Path(folder + "/a.out"), PatternBytes(100, seed)},
                        {work.Path(folder + "/" + texture), PatternBytes(60, seed + 1)}};
    };
    const auto reset = [&] {
        std::filesystem::remove_all(FileSystemPath(work.Path("out")));
        std::filesystem::remove_all(FileSystemPath(work.Path("moved")));
        MakeFolder(work.Path("out/tex"));
        for (const auto& [path, bytes] : setIn("out", 1))
            WriteFile(path, bytes);
    };
    reset();
    Platform::PlanWriteFaults({});
    ASSERT_TRUE(WriteSet(setIn("out", 3)).Written);
    const int calls = Platform::WriteCallsMade();
    int killed = 0;
    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        reset();
        const int status = InChild([&] {
            Platform::PlanWriteFaults(DyingAt(call));
            return WriteSet(setIn("out", 3)).Written ? 0 : 1;
        });
        ASSERT_EQ(status, -1);
        ++killed;
        std::filesystem::rename(FileSystemPath(work.Path("out")), FileSystemPath(work.Path("moved")));
        TOutputs others = {{work.Path("moved/other.out"), PatternBytes(10, 9)}};
        if (GetParam())
            others[work.Path("moved/tex/other.out")] = PatternBytes(10, 10);
        const TWriteResult next = WriteSet(others);
        EXPECT_TRUE(next.Written) << next.Message;
        EXPECT_EQ(next.Warnings, std::vector<std::string>{});
        const TOutputs old = setIn("moved", 1);
        const TOutputs merged = setIn("moved", 3);
        TOutputs now;
        for (const auto& [path, bytes] : old)
            now[path] = std::filesystem::exists(FileSystemPath(path)) ? ReadFile(path) : TBytes{};
        EXPECT_TRUE(now == old || now == merged) << "the whole old set or the whole new one";
        EXPECT_EQ(HiddenFilesIn(work.Path("moved/")), std::vector<std::string>{});
        EXPECT_EQ(HiddenFilesIn(work.Path("moved/tex/")), std::vector<std::string>{});
        if (HasFailure())
            return;
    }
    EXPECT_GT(killed, 0);
    RecordProperty("KillPoints", killed);
}

INSTANTIATE_TEST_SUITE_P(Outputs, KilledThenMoved, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& folders) {
                             return folders.param ? "InTwoFolders" : "InOneFolder";
                         });

constexpr uid_t Planter = 65533;
constexpr uid_t ThirdUser = 65531;
constexpr uid_t VictimUser = 65532;

// A file as the tests compare it: its bytes and who owns it.
struct TFileState {
    TBytes Bytes;
    uid_t Owner;
    mode_t Mode;
    ino_t File;
    bool operator==(const TFileState&) const = default;
};

// Every file under folders (links as links) but those named in except.
std::map<std::string, TFileState> FilesUnder(const std::vector<std::string>& folders, const TOutputs& except)
{
    std::map<std::string, TFileState> files;
    for (const auto& folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string path = entry.path().string();
            struct stat status {};
            if (except.contains(path) || lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
                continue;
            const bool plain = S_ISREG(status.st_mode);
            files[path] = {plain ? ReadFile(path) : TBytes{}, status.st_uid, status.st_mode, status.st_ino};
        }
    return files;
}

// Runs work as user (group alike, no other groups) in a child; its exit status, -1 when killed.
// What it writes to message comes back in message.
int AsUser(uid_t user, const std::function<int(std::string& message)>& work, std::string* message = nullptr)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -2;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
            std::_Exit(120);
        std::string text;
        const int status = work(text);
        const ssize_t written = write(channel[1], text.data(), text.size());
        std::_Exit(written == static_cast<ssize_t>(text.size()) ? status : 121);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (message)
        *message = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Own(const std::string& path, uid_t user, mode_t mode)
{
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
    if (mode) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

// A folder that anyone may write, with the sticky bit, as /tmp; and another folder with files
// of root's and of another user's, which planted records and links aim at.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
        ASSERT_EQ(chmod(Shared.Folder().c_str(), 01777), 0);
        ASSERT_EQ(chmod(Victims.Folder().c_str(), 0755), 0);
        WriteFile(RootsFile, PatternBytes(70, 20));
        Own(RootsFile, 0, 0644);
        WriteFile(UsersFile, PatternBytes(80, 21));
        Own(UsersFile, VictimUser, 0644);
    }

    void TearDown() override { Platform::PlanWriteFaults({}); }

    // A file in the shared folder that user planted.
    void Plant(const std::string& name, const std::string& bytes, uid_t user = Planter)
    {
        WriteFile(Shared.Path(name), TBytes(bytes.begin(), bytes.end()));
        Own(Shared.Path(name), user, 0644);
    }

    TOutputs SetOf(const std::string& prefix, std::uint8_t seed) const
    {
        return {{Shared.Path(prefix + ".fnt"), PatternBytes(90, seed)}, {Shared.Path(prefix + ".tex"), PatternBytes(40, seed + 1)}};
    }

    std::map<std::string, TFileState> Others(const TOutputs& outputs) const
    {
        TOutputs except = outputs;
        for (const auto& output : SetOf("theirs", 0))
            except.insert(output);
        return FilesUnder({Shared.Folder(), Victims.Folder()}, except);
    }

    TTempFolder Shared;
    TTempFolder Victims;
    const std::string RootsFile = Victims.Path("roots.cfg");
    const std::string UsersFile = Victims.Path(".bashrc");
};

std::string Field(std::string_view text)
{
    return std::to_string(text.size()) + ":" + std::string(text) + "\n";
}

struct THostileRecord {
    const char* Label;
    std::function<std::string(const std::string& shared, const std::string& victims)> Text;
};

const std::string FirstLine = "quellgard replacement 2\n";

// Records in the layout of the program's own, and not, that name what another user wants
// written or removed.
const THostileRecord HostileRecords[] = {
    {"OldLayoutNamingFilesOutside",
     [](const std::string& shared, const std::string& victims) {
         return "quellgard replacement 1\n" + Field("x") + Field(victims + "roots.cfg") +
                Field(shared + ".quellgard-5.tmp") + Field(victims + ".bashrc") + Field("existed renamed") + "end\n";
     }},
    {"WaysOutOfTheFolder",
     [](const std::string&, const std::string& victims) {
         const std::string up = "../" + std::filesystem::path(victims).parent_path().filename().string() + "/";
         return FirstLine + Field("2") + Field("") + Field(up) + Field("1") + Field("x") + Field("roots.cfg") +
                Field(".quellgard-5.tmp") + Field(".quellgard-6.bak") + Field("existed renamed") + "end\n";
     }},
    {"NamesWithDelimiters",
     [](const std::string&, const std::string& victims) {
         return FirstLine + Field("1") + Field("") + Field("0") + Field("x") + Field(victims + "roots.cfg") +
                Field(".quellgard-5.tmp") + Field("../" + victims + ".bashrc") + Field("existed renamed") + "end\n";
     }},
    {"InPlaceOverAFileOfTheirs",
     [](const std::string&, const std::string&) {
         return FirstLine + Field("1") + Field("") + Field("0") + Field("x") + Field("theirs.txt") +
                Field(".quellgard-5.tmp") + Field(".quellgard-7.bak") + Field("existed in place") + "end\n";
     }},
    {"NewOutputToRemove",
     [](const std::string&, const std::string&) {
         return FirstLine + Field("1") + Field("") + Field("0") + Field("x") + Field("theirs.txt") +
                Field(".quellgard-9.tmp") + Field(".quellgard-6.bak") + Field("new renamed") + "end\n";
     }},
    {"LengthThatWraps",
     [](const std::string&, const std::string&) { return FirstLine + "18446744073709551594:" + std::string(30, 'x') + "\nend\n"; }},
    {"FiveEmptyFields", [](const std::string&, const std::string&) { return "quellgard replacement 1\n0:\n0:\n0:\n0:\n0:\nend\n"; }},
    {"RandomBytes",
     [](const std::string&, const std::string&) {
         const TBytes bytes = PatternBytes(3000, 77);
         return std::string(bytes.begin(), bytes.end());
     }},
    {"FourMiB", [](const std::string&, const std::string&) { return FirstLine + std::string(std::size_t{4} << 20, 'z') + "end\n"; }},
};

void PrintTo(const THostileRecord& record, std::ostream* out)
{
    *out << record.Label;
}

class HostileRecord : public SharedFolder, public ::testing::WithParamInterface<THostileRecord> {
protected:
    void LeftAloneAndBlockingNothing(const THostileRecord& planted);
};

// Planted by another user, a record is theirs: root's run and a third user's both write their
// own sets at once, and every other file is as it was, with its owner, still there.
// Invariants 4 and 6 (output_file.h).
TEST_P(HostileRecord, IsLeftAloneAndBlocksNothing)
{
    // The folder the planter owns too: root trusts no one's records but its own there either.
    for (const uid_t folderOwner : {uid_t{0}, Planter}) {
        SCOPED_TRACE("folder of uid " + std::to_string(folderOwner));
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        ASSERT_EQ(chown(Shared.Folder().c_str(), folderOwner, folderOwner), 0);
        ASSERT_EQ(chmod(Shared.Folder().c_str(), 01777), 0);
        LeftAloneAndBlockingNothing(GetParam());
        if (HasFailure())
            return;
    }
}

void HostileRecord::LeftAloneAndBlockingNothing(const THostileRecord& planted)
{
    Plant(".quellgard-222.intent", planted.Text(Shared.Folder(), Victims.Folder()));
    // Root's own hidden file in the folder that the planted ways lead to: no run of root's here
    // has anything to do there.
    WriteFile(Victims.Path(".quellgard-9.tmp"), PatternBytes(12, 62));
    Plant(".quellgard-5.tmp", "the planter's bytes");
    Plant(".quellgard-6.bak", "the planter's backup");
    Plant(".quellgard-7.bak", "the planter's old bytes");
    Plant("theirs.txt", "a file of the victim's", VictimUser);
    ASSERT_EQ(chmod(Shared.Path("theirs.txt").c_str(), 0666), 0);
    const TOutputs roots = SetOf("out", 1);
    const auto before = Others(roots);

    const auto started = std::chrono::steady_clock::now();
    const TWriteResult result = WriteSet(roots);
    RecordProperty("RootsRunMilliseconds", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                std::chrono::steady_clock::now() - started).count()));
    ASSERT_TRUE(result.Written) << result.Message;
    EXPECT_EQ(result.Warnings, std::vector<std::string>{});
    std::string message;
    EXPECT_EQ(AsUser(ThirdUser,
                     [&](std::string& text) {
                         const TWriteResult theirs = WriteSet(SetOf("theirs", 5));
                         text = theirs.Message;
                         return theirs.Written && theirs.Warnings.empty() ? 0 : 1;
                     },
                     &message),
              0)
        << message;
    for (const auto& [path, bytes] : roots)
        EXPECT_EQ(ReadFile(path), bytes);
    for (const auto& [path, bytes] : SetOf("theirs", 5))
        EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(Others(roots) == before) << "every other file as it was";
}

INSTANTIATE_TEST_SUITE_P(Planted, HostileRecord, ::testing::ValuesIn(HostileRecords),
                         [](const ::testing::TestParamInfo<THostileRecord>& record) { return record.param.Label; });

// Another user's run killed at each call, in the shared folder: a third user's run of other
// outputs writes its set and touches nothing of theirs; one of the same outputs, while the
// killed run's record names them, stops before writing and says whose run it is.
// Invariant 6 (output_file.h).
TEST_F(SharedFolder, AnotherUsersKilledRunIsTheirs)
{
    const TOutputs planters = SetOf("planted", 1);
    const auto reset = [&] {
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        for (const auto& [path, bytes] : planters) {
            WriteFile(path, bytes);
            Own(path, Planter, 0666);
        }
    };
    reset();
    int calls = 0;
    {
        std::string count;
        reset();
        ASSERT_EQ(AsUser(Planter, [&](std::string& text) {
                      Platform::PlanWriteFaults({});
                      const bool written = WriteSet(SetOf("planted", 3)).Written;
                      text = std::to_string(Platform::WriteCallsMade());
                      return written ? 0 : 1;
                  }, &count), 0);
        calls = std::stoi(count);
    }
    int refused = 0;
    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        reset();
        ASSERT_EQ(AsUser(Planter, [&](std::string&) {
                      Platform::PlanWriteFaults(DyingAt(call));
                      return WriteSet(SetOf("planted", 3)).Written ? 0 : 1;
                  }), -1);
        const TOutputs third = SetOf("third", 7);
        const auto before = Others(third);
        std::string message;
        EXPECT_EQ(AsUser(ThirdUser, [&](std::string& text) {
                      const TWriteResult written = WriteSet(third);
                      text = written.Message;
                      return written.Written ? 0 : 1;
                  }, &message), 0) << message;
        EXPECT_TRUE(Others(third) == before) << "nothing of the killed run's touched";

        // A record cut short tells of a run that replaced nothing yet: it stops no one.
        std::vector<std::string> records;
        for (const auto& name : FolderEntries(Shared.Folder())) {
            if (!name.ends_with(".intent"))
                continue;
            const TBytes bytes = ReadFile(Shared.Path(name));
            if (ParseRecord(std::string(bytes.begin(), bytes.end())))
                records.push_back(name);
        }
        const std::string font = Shared.Path("planted.fnt");
        const int status = AsUser(ThirdUser, [&](std::string& text) {
            const TWriteResult written = WriteSet({{font, PatternBytes(10, 8)}});
            text = written.Message;
            return written.Written ? 0 : 1;
        }, &message);
        if (records.empty()) {
            EXPECT_EQ(status, 0) << message;
            continue;
        }
        ++refused;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(message, OutputError::OutputInOthersGenerate(font, "uid 65533", Shared.Path(records.front())).what());
        if (HasFailure())
            return;
    }
    EXPECT_GT(refused, 0);
    RecordProperty("Refused", refused);
}

// A folder that the user may write but not read (a drop box, 0733 or 1733): refused before
// anything is written, naming the folder, and nothing of the run is left there.
// Invariant 8 (output_file.h).
TEST_F(SharedFolder, ADropBoxIsRefusedBeforeAnythingIsWritten)
{
    for (const mode_t mode : {mode_t{0733}, mode_t{01733}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(Shared.Folder().c_str(), mode), 0);
        std::string message;
        const int status = AsUser(ThirdUser, [&](std::string& text) {
            const TWriteResult written = WriteSet(SetOf("dropped", 50));
            text = written.Message;
            return written.Written ? 0 : 1;
        }, &message);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(message, OutputError::OutputFolderNotReadable(Shared.Folder()).what());
        EXPECT_EQ(FolderEntries(Shared.Folder()), std::vector<std::string>{});
    }
}

// The owner of an output that another user writes in place swaps a link to the writer's own file
// in, before each call of the run: that file never gets the new bytes.
// Invariant 5 (output_file.h).
TEST_F(SharedFolder, ALinkSwappedInDuringTheWriteInPlaceIsNotFollowed)
{
    const std::string target = Shared.Path("shared.fnt");
    const std::string writersOwn = Victims.Path("writers.txt");
    const TBytes writersBytes = PatternBytes(33, 40);
    const auto reset = [&] {
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        WriteFile(target, PatternBytes(20, 41));
        Own(target, Planter, 0666);
        WriteFile(writersOwn, writersBytes);
        Own(writersOwn, ThirdUser, 0644);
    };
    reset();
    std::string count;
    ASSERT_EQ(AsUser(ThirdUser, [&](std::string& text) {
                  Platform::PlanWriteFaults({});
                  const bool written = WriteSet({{target, PatternBytes(50, 42)}}).Written;
                  text = std::to_string(Platform::WriteCallsMade());
                  return written ? 0 : 1;
              }, &count), 0);
    ASSERT_EQ(ReadFile(target), PatternBytes(50, 42)) << "written in place";
    const int calls = std::stoi(count);
    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("swapped before call " + std::to_string(call));
        reset();
        // The owner's swap, made by root for them: the writer may not replace their file.
        int request[2], done[2];
        ASSERT_EQ(pipe(request), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t swapper = fork();
        if (swapper == 0) {
            char byte = 0;
            if (read(request[0], &byte, 1) == 1) {
                std::filesystem::remove(target);
                const bool swapped = symlink(writersOwn.c_str(), target.c_str()) == 0 &&
                                     lchown(target.c_str(), Planter, Planter) == 0;
                byte = swapped ? 1 : 2;
            }
            std::_Exit(write(done[1], &byte, 1) == 1 ? 0 : 1);
        }
        std::string message;
        AsUser(ThirdUser, [&](std::string& text) {
            Platform::TWriteFaults faults;
            faults.BeforeCall = [&](int made) {
                char byte = 0;
                if (made == call && write(request[1], &byte, 1) == 1)
                    static_cast<void>(read(done[0], &byte, 1));
            };
            Platform::PlanWriteFaults(faults);
            const TWriteResult written = WriteSet({{target, PatternBytes(50, 42)}});
            text = written.Message;
            return written.Written ? 0 : 1;
        }, &message);
        close(request[1]);
        int status = 0;
        waitpid(swapper, &status, 0);
        for (int descriptor : {request[0], done[0], done[1]})
            close(descriptor);
        EXPECT_EQ(ReadFile(writersOwn), writersBytes) << message;
        EXPECT_EQ(message.find("holds the new output"), std::string::npos) << message;
        if (HasFailure())
            return;
    }
}

// What another user holds in a child of its own while the test goes on: hold() runs as user and
// says whether it holds; the child waits until the object goes.
class THeldByAnother {
public:
    THeldByAnother(uid_t user, const std::function<bool()>& hold)
    {
        if (pipe(FHeld) != 0 || pipe(FRelease) != 0)
            return;
        FChild = fork();
        if (FChild == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
                std::_Exit(1);
            char byte = hold() ? 1 : 2;
            if (write(FHeld[1], &byte, 1) == 1)
                static_cast<void>(read(FRelease[0], &byte, 1));
            std::_Exit(0);
        }
        char byte = 0;
        FHolds = read(FHeld[0], &byte, 1) == 1 && byte == 1;
    }
    ~THeldByAnother()
    {
        char byte = 0;
        static_cast<void>(write(FRelease[1], &byte, 1));
        if (FChild > 0)
            waitpid(FChild, nullptr, 0);
        for (int descriptor : {FHeld[0], FHeld[1], FRelease[0], FRelease[1]})
            close(descriptor);
    }
    bool Holds() const { return FHolds; }

private:
    int FHeld[2] = {-1, -1};
    int FRelease[2] = {-1, -1};
    pid_t FChild = -1;
    bool FHolds = false;
};

// A process of another user's that does what it is asked, when it is asked, while the test's
// own run waits for it: what that user could do between any two of the run's calls.
class THostileHand {
public:
    THostileHand(uid_t user, const std::function<void()>& act)
    {
        if (pipe(FRequest) != 0 || pipe(FDone) != 0)
            return;
        FChild = fork();
        if (FChild == 0) {
            close(FRequest[1]);
            close(FDone[0]);
            if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
                std::_Exit(1);
            for (char byte = 0; read(FRequest[0], &byte, 1) == 1;) {
                act();
                if (write(FDone[1], &byte, 1) != 1)
                    break;
            }
            std::_Exit(0);
        }
        close(FRequest[0]);
        close(FDone[1]);
    }
    ~THostileHand()
    {
        close(FRequest[1]);
        if (FChild > 0)
            waitpid(FChild, nullptr, 0);
        close(FDone[0]);
    }
    // Has the act done, and waits for it.
    void Act()
    {
        char byte = 0;
        if (write(FRequest[1], &byte, 1) == 1)
            static_cast<void>(read(FDone[0], &byte, 1));
    }

private:
    int FRequest[2] = {-1, -1};
    int FDone[2] = {-1, -1};
    pid_t FChild = -1;
};

// How many calls of the write path work makes when nothing fails.
int CallsOf(uid_t user, const std::function<bool()>& work)
{
    std::string count;
    const int status = AsUser(user, [&](std::string& text) {
        Platform::PlanWriteFaults({});
        const bool done = work();
        text = std::to_string(Platform::WriteCallsMade());
        return done ? 0 : 1;
    }, &count);
    return status == 0 ? std::stoi(count) : 0;
}

// work as user, with hand's act done before its call number call; its message.
TWriteResult WithActBeforeCall(uid_t user, int call, THostileHand& hand, const std::function<TWriteResult()>& work)
{
    std::string message;
    const int status = AsUser(user, [&](std::string& text) {
        Platform::TWriteFaults faults;
        faults.BeforeCall = [&](int made) {
            if (made == call)
                hand.Act();
        };
        Platform::PlanWriteFaults(faults);
        const TWriteResult written = work();
        text = written.Message;
        return written.Written ? 0 : 1;
    }, &message);
    return {status == 0, message, {}};
}

// In a folder that others may write without the sticky bit (0777, or a shared game folder
// 2775 of the writer's group), another user renames each new temporary aside and puts a link
// to a file of the writer's own in its place, before each call of the run in turn: that file
// keeps its bytes, owner, mode and inode, the outputs hold either their old files or the new
// bytes with the old files' owner and mode, and the run leaves nothing of its own.
// Invariant 7 (output_file.h).
TEST_F(SharedFolder, ATemporarySwappedForALinkIsNeverFollowed)
{
    const std::string swapsTo = Victims.Path("private.key");
    const auto swap = [&] {
        int stolen = 0;
        for (const auto& name : FolderEntries(Shared.Folder()))
            if (name.starts_with(".quellgard-") && name.ends_with(".tmp") &&
                rename(Shared.Path(name).c_str(), Shared.Path("stolen-" + std::to_string(++stolen)).c_str()) == 0)
                static_cast<void>(symlink(swapsTo.c_str(), Shared.Path(name).c_str()));
    };
    struct TSetting {
        const char* Label;
        mode_t Mode;
        uid_t Writer;
    };
    for (const TSetting& setting : {TSetting{"0777, root", 0777, 0}, TSetting{"2775, root", 02775, 0},
                                   TSetting{"0777, a user", 0777, VictimUser}}) {
        SCOPED_TRACE(setting.Label);
        const TOutputs outputs = SetOf("game", 4);
        const auto reset = [&] {
            for (const auto& name : FolderEntries(Shared.Folder()))
                std::filesystem::remove(FileSystemPath(Shared.Path(name)));
            ASSERT_EQ(chown(Shared.Folder().c_str(), 0, Planter), 0);
            ASSERT_EQ(chmod(Shared.Folder().c_str(), setting.Mode), 0);
            for (const auto& [path, bytes] : SetOf("game", 0)) {
                WriteFile(path, bytes);
                Own(path, Planter, 0666);
            }
            WriteFile(swapsTo, PatternBytes(30, 61));
            Own(swapsTo, setting.Writer, 0600);
        };
        const auto write = [&] { return WriteSet(outputs); };
        reset();
        const int calls = CallsOf(setting.Writer, [&] { return write().Written; });
        ASSERT_GT(calls, 0);
        THostileHand hand(Planter, swap);
        for (int call = 1; call <= calls; ++call) {
            SCOPED_TRACE("swapped before call " + std::to_string(call));
            reset();
            const auto before = Others(outputs);
            const TWriteResult result = WithActBeforeCall(setting.Writer, call, hand, write);
            auto after = Others(outputs);
            std::erase_if(after, [](const auto& file) { return file.first.find("/stolen-") != std::string::npos; });
            EXPECT_TRUE(after == before) << "every other file as it was; " << result.Message;
            EXPECT_TRUE(result.Written || result.Message.find("を作成できません") != std::string::npos) << result.Message;
            for (const auto& [path, bytes] : outputs) {
                struct stat status {};
                ASSERT_EQ(lstat(path.c_str(), &status), 0);
                EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
                // A user gives a file no owner but themselves; root gives the old one's.
                EXPECT_EQ(status.st_uid, result.Written && setting.Writer != 0 ? setting.Writer : Planter) << path;
                EXPECT_EQ(status.st_mode & 07777, 0666u) << path;
                EXPECT_EQ(ReadFile(path), result.Written ? bytes : SetOf("game", 0).at(path)) << path;
            }
            EXPECT_EQ(HiddenFilesIn(Shared.Folder()), std::vector<std::string>{});
            if (HasFailure())
                return;
        }
    }
}

// In a folder with the sticky bit, another user owns the name of the victim's output and, before
// each call of the victim's run in turn, flips it between a file of theirs and a link to a file of
// the victim's (or makes it appear where there was none): the victim's file keeps its bytes,
// owner, mode and inode, the run writes or says why not, nothing of it is left, and the
// victim's next run there writes or stops with a true message.
// Invariants 5 and 6 (output_file.h).
TEST_F(SharedFolder, AnOutputNameFlippedBetweenAFileAndALinkLeavesNoDeadEnd)
{
    const std::string output = Shared.Path("shared.fnt");
    const std::string victimsOwn = Victims.Path("victims.cfg");
    const auto flip = [&] {
        struct stat status {};
        const bool isFile = lstat(output.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        if (lstat(output.c_str(), &status) == 0 && unlink(output.c_str()) != 0)
            return;
        if (isFile) {
            static_cast<void>(symlink(victimsOwn.c_str(), output.c_str()));
            return;
        }
        WriteFile(output, PatternBytes(20, 70));
        static_cast<void>(chmod(output.c_str(), 0666));
    };
    const auto write = [&] { return WriteSet({{output, PatternBytes(40, 71)}}); };
    for (const bool startsAsAFile : {true, false}) {
        SCOPED_TRACE(startsAsAFile ? "the attacker's file there" : "no file there");
        const auto reset = [&] {
            for (const auto& name : FolderEntries(Shared.Folder()))
                std::filesystem::remove(FileSystemPath(Shared.Path(name)));
            if (startsAsAFile) {
                WriteFile(output, PatternBytes(20, 70));
                Own(output, Planter, 0666);
            }
            WriteFile(victimsOwn, PatternBytes(30, 72));
            Own(victimsOwn, VictimUser, 0644);
        };
        reset();
        const int calls = CallsOf(VictimUser, [&] { return write().Written; });
        ASSERT_GT(calls, 0);
        THostileHand hand(Planter, flip);
        for (int call = 1; call <= calls; ++call) {
            SCOPED_TRACE("flipped before call " + std::to_string(call));
            reset();
            const auto before = Others({{output, {}}});
            const TWriteResult result = WithActBeforeCall(VictimUser, call, hand, write);
            EXPECT_TRUE(Others({{output, {}}}) == before) << "every other file as it was; " << result.Message;
            EXPECT_TRUE(result.Written || result.Message == OutputError::FileCreate(output).what()) << result.Message;
            EXPECT_EQ(HiddenFilesIn(Shared.Folder()), std::vector<std::string>{}) << result.Message;
            std::string message;
            const int again = AsUser(VictimUser, [&](std::string& text) {
                const TWriteResult written = write();
                text = written.Message;
                return written.Written ? 0 : 1;
            }, &message);
            struct stat status {};
            const bool aLinkThere = lstat(output.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
            // The attacker's link is refused; anything else there is written.
            EXPECT_EQ(again, aLinkThere ? 1 : 0) << message;
            if (aLinkThere)
                EXPECT_EQ(message, OutputError::FileCreate(output).what());
            else
                EXPECT_EQ(ReadFile(output), PatternBytes(40, 71));
            EXPECT_EQ(HiddenFilesIn(Shared.Folder()), std::vector<std::string>{});
            EXPECT_EQ(ReadFile(victimsOwn), PatternBytes(30, 72));
            if (HasFailure())
                return;
        }
    }
}

// The victim's outputs may be written by anyone (umask 000). Before each call of the victim's
// run in turn, another user hard-links the old output under a record's name and writes a record
// into it that would remove a file of the victim's; the replacement then drops the output's
// other name, so that the record is the victim's own, a regular file with one name. It is no
// record all the same (others could write it): the victim's next run leaves the file it names
// alone.
// Invariant 4 (output_file.h).
TEST_F(SharedFolder, AnOutputHardLinkedAsARecordIsNoRecord)
{
    const std::string precious = Shared.Path("precious.txt");
    // A set not replaced whole (a temporary of the planter's is there), which undoing would
    // finish by removing the "new" output precious.txt.
    TReplacementEntry removing{0, "precious.txt", "precious.txt", ".quellgard-9.tmp", ".quellgard-8.bak", false, false};
    TReplacementEntry pending{0, "x", "x.fnt", ".quellgard-3.tmp", ".quellgard-4.bak", false, false};
    const std::string text = FormatRecord({{""}, {removing, pending}});
    const TOutputs outputs = {{Shared.Path("game.fnt"), PatternBytes(40, 90)}};
    const auto plant = [&] {
        const std::string record = Shared.Path(".quellgard-5.intent");
        if (link(Shared.Path("game.fnt").c_str(), record.c_str()) != 0)
            return;
        const TBytes bytes(text.begin(), text.end());
        static_cast<void>(truncate(record.c_str(), 0));
        WriteFile(record, bytes);
        WriteFile(Shared.Path(".quellgard-3.tmp"), bytes);
    };
    const auto reset = [&] {
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        WriteFile(Shared.Path("game.fnt"), PatternBytes(40, 91));
        Own(Shared.Path("game.fnt"), VictimUser, 0666);
        WriteFile(precious, PatternBytes(20, 92));
        Own(precious, VictimUser, 0644);
    };
    const auto write = [&] { return WriteSet(outputs); };
    reset();
    const int calls = CallsOf(VictimUser, [&] { return write().Written; });
    ASSERT_GT(calls, 0);
    THostileHand hand(Planter, plant);
    int planted = 0;
    for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE("linked before call " + std::to_string(call));
        reset();
        const TWriteResult result = WithActBeforeCall(VictimUser, call, hand, write);
        planted += std::filesystem::exists(FileSystemPath(Shared.Path(".quellgard-3.tmp"))) ? 1 : 0;
        std::string message;
        EXPECT_EQ(AsUser(VictimUser, [&](std::string& said) {
                      const TWriteResult written = write();
                      said = written.Message;
                      return written.Written ? 0 : 1;
                  }, &message), 0) << message << result.Message;
        EXPECT_EQ(ReadFile(precious), PatternBytes(20, 92));
        EXPECT_EQ(ReadFile(Shared.Path("game.fnt")), PatternBytes(40, 90));
        if (HasFailure())
            return;
    }
    EXPECT_GT(planted, 0);
}

// Other users' locks on the shared folder, as this program takes them or as anyone may take one
// (flock on the folder itself, which anyone who may read it can open): the user's own run there
// is not held up by any, and the user's lock goes with the run.
// Invariant 6 (output_file.h).
TEST_F(SharedFolder, AnotherUsersLockHoldsNoOneElseUp)
{
    const auto folder = Platform::CanonicalFolder(Shared.Folder());
    ASSERT_TRUE(folder);
    // Taken by a process that is gone, on a descriptor that lives on: the system lists the lock
    // as that process's, which no longer says whose it is.
    const auto flockOfAGoneProcess = [&] {
        const int descriptor = open(folder->c_str(), O_RDONLY | O_DIRECTORY);
        const pid_t taker = fork();
        if (taker == 0)
            std::_Exit(flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        int status = 0;
        return descriptor >= 0 && waitpid(taker, &status, 0) == taker && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const auto programsLock = [&] {
        static Platform::TFolderLock lock(*folder);
        return lock.IsHeld();
    };
    const struct {
        const char* Label;
        uid_t Holder;
        std::function<bool()> Hold;
        std::vector<std::string> HiddenMeanwhile;
    } holds[] = {{"flock on the folder", Planter, flockOfAGoneProcess, {}},
                 {"the program's lock", ThirdUser, programsLock, {".quellgard-lock-65531"}}};
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.Label);
        const THeldByAnother held(hold.Holder, hold.Hold);
        ASSERT_TRUE(held.Holds());
        std::string message;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(AsUser(VictimUser, [&](std::string& text) {
                      const TWriteResult written = WriteSet(SetOf("victims", 2));
                      text = written.Message;
                      return written.Written ? 0 : 1;
                  }, &message), 0) << message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "not held up";
        const TWriteResult result = WriteSet(SetOf("out", 1));
        EXPECT_TRUE(result.Written) << result.Message;
        for (const auto& [path, bytes] : SetOf("out", 1))
            EXPECT_EQ(ReadFile(path), bytes);
        for (const auto& [path, bytes] : SetOf("victims", 2))
            EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(HiddenFilesIn(Shared.Folder()), hold.HiddenMeanwhile) << "the users' own locks gone with their runs";
    }
}

// A file of another user's, or a link, where the user's lock goes: the run stops before writing,
// with a message that names it and whose it is, and it is left as it was.
// Invariant 6 (output_file.h).
TEST_F(SharedFolder, AFileAtTheUsersLockNameStopsTheRunNamingItsOwner)
{
    const std::string lockName = ".quellgard-lock-" + std::to_string(VictimUser);
    const std::function<void(const std::string&)> plants[] = {
        [&](const std::string& path) { WriteFile(path, PatternBytes(5, 60)); Own(path, Planter, 0666); },
        [&](const std::string& path) { ASSERT_EQ(symlink(UsersFile.c_str(), path.c_str()), 0); Own(path, Planter, 0); },
        [&](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); Own(path, Planter, 0666); },
    };
    for (const auto& plant : plants) {
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        plant(Shared.Path(lockName));
        const auto before = Others({});
        std::string message;
        EXPECT_EQ(AsUser(VictimUser, [&](std::string& text) {
                      const TWriteResult written = WriteSet(SetOf("victims", 2));
                      text = written.Message;
                      return written.Written ? 0 : 1;
                  }, &message), 1);
        EXPECT_EQ(message, OutputError::OutputFolderLockBlocked(*Platform::CanonicalFolder(Shared.Folder()),
                                                                *Platform::CanonicalFolder(Shared.Folder()) + lockName,
                                                                "uid 65533")
                               .what());
        EXPECT_TRUE(Others({}) == before) << "nothing written, the planted file as it was";
    }
}

// In a folder of another user's, root follows none of that user's links, at the output's name
// or on the way to its folder: the create error, before anything is written, and the file the
// link points at as it was.
// Invariants 5 and 6 (output_file.h).
TEST_F(SharedFolder, RootFollowsNoLinkOfTheFolderOwners)
{
    TTempFolder owners;
    Own(owners.Folder(), ThirdUser, 0755);
    const std::string atTheName = owners.Path("game.fnt");
    ASSERT_EQ(symlink(RootsFile.c_str(), atTheName.c_str()), 0);
    Own(atTheName, ThirdUser, 0);
    const std::string onTheWay = owners.Path("saves");
    ASSERT_EQ(symlink(Victims.Folder().c_str(), onTheWay.c_str()), 0);
    Own(onTheWay, ThirdUser, 0);
    const auto before = Others({});
    for (const std::string& output : {atTheName, onTheWay + "/roots.cfg"}) {
        SCOPED_TRACE(output);
        EXPECT_THROW(CheckOutputTarget(output, output, {}), TOutputError);
        const TWriteResult result = WriteSet({{output, PatternBytes(10, 63)}});
        EXPECT_FALSE(result.Written);
        EXPECT_EQ(result.Message, OutputError::FileCreate(output).what());
        EXPECT_TRUE(Others({}) == before) << "nothing written";
    }
    // The same links as root's own are written through.
    Own(atTheName, 0, 0);
    const TWriteResult through = WriteSet({{atTheName, PatternBytes(10, 64)}});
    EXPECT_TRUE(through.Written) << through.Message;
    EXPECT_EQ(ReadFile(RootsFile), PatternBytes(10, 64));
}

// Another user's well-formed record in a folder with the sticky bit blocks only what that user
// could replace: a file of the victim's that it names is written all the same, one of the
// planter's own (or one anyone may write) is refused, naming whose record it is.
// Invariant 6 (output_file.h).
TEST_F(SharedFolder, AnotherUsersRecordBlocksOnlyWhatTheyCouldReplace)
{
    const auto naming = [](const std::string& target) {
        return FirstLine + Field("1") + Field("") + Field("0") + Field(target) + Field(target) + Field(".quellgard-5.tmp") +
               Field(".quellgard-6.bak") + Field("existed in place") + "end\n";
    };
    const struct {
        uid_t Owner;
        mode_t Mode;
        bool Blocked;
    } targets[] = {{VictimUser, 0644, false}, {Planter, 0666, true}, {ThirdUser, 0666, true}};
    for (const auto& target : targets) {
        SCOPED_TRACE("a target of uid " + std::to_string(target.Owner) + ", mode " + std::to_string(target.Mode));
        for (const auto& name : FolderEntries(Shared.Folder()))
            std::filesystem::remove(FileSystemPath(Shared.Path(name)));
        const std::string output = Shared.Path("victims.fnt");
        WriteFile(output, PatternBytes(10, 65));
        Own(output, target.Owner, target.Mode);
        Plant(".quellgard-222.intent", naming("victims.fnt"));
        const auto before = Others({{output, {}}});
        std::string message;
        const int status = AsUser(VictimUser, [&](std::string& text) {
            const TWriteResult written = WriteSet({{output, PatternBytes(10, 66)}});
            text = written.Message;
            return written.Written ? 0 : 1;
        }, &message);
        EXPECT_TRUE(Others({{output, {}}}) == before) << "the planted record as it was";
        if (!target.Blocked) {
            EXPECT_EQ(status, 0) << message;
            EXPECT_EQ(ReadFile(output), PatternBytes(10, 66));
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(message, OutputError::OutputInOthersGenerate(output, "uid 65533", Shared.Path(".quellgard-222.intent")).what());
        EXPECT_EQ(ReadFile(output), PatternBytes(10, 65));
    }
}

// Links at the outputs' names in the shared folder: root writes through its own, and refuses
// one that another user planted, with the create error, before anything is written.
// Invariants 5 and 6 (output_file.h).
TEST_F(SharedFolder, APlantedLinkIsRefusedAndTheUsersOwnIsWrittenThrough)
{
    const std::string planted = Shared.Path("planted.fnt");
    ASSERT_EQ(symlink(RootsFile.c_str(), planted.c_str()), 0);
    Own(planted, Planter, 0);
    const auto before = Others({});
    EXPECT_THROW(CheckOutputTarget(planted, "planted.fnt", {}), TOutputError);
    const TWriteResult result = WriteSet({{planted, PatternBytes(10, 50)}, {Shared.Path("b.tex"), PatternBytes(10, 51)}});
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(result.Message, OutputError::FileCreate(planted).what());
    EXPECT_TRUE(Others({}) == before) << "nothing written";

    const std::string own = Shared.Path("own.fnt");
    const std::string ownTarget = Victims.Path("own-target.fnt");
    WriteFile(ownTarget, PatternBytes(10, 52));
    ASSERT_EQ(symlink(ownTarget.c_str(), own.c_str()), 0);
    CheckOutputTarget(own, "own.fnt", {});
    const TWriteResult through = WriteSet({{own, PatternBytes(10, 53)}});
    ASSERT_TRUE(through.Written) << through.Message;
    EXPECT_EQ(ReadFile(ownTarget), PatternBytes(10, 53));
    EXPECT_EQ(ReadFile(RootsFile), PatternBytes(70, 20));
}
#endif

} // namespace
