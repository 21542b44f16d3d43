// The replacement of a set of outputs driven directly, on a machine shared by several users:
// records and links that others planted, runs killed at each call and their folders moved,
// another user's run killed in a shared folder, and a link swapped in during a write in place.
// The tests that act as other users need root, and skip without it.

#include "output_error.h"
#include "output_file.h"
#include "output_target.h"
#include "platform.h"
#include "replacement_record.h"
#include "write_faults.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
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
            files[path] = {plain ? ReadFile(path) : TBytes{}, status.st_uid, status.st_mode};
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

class HostileRecord : public SharedFolder, public ::testing::WithParamInterface<THostileRecord> {};

// Planted by another user, a record is theirs: root's run and a third user's both write their
// own sets at once, and every other file is as it was, with its owner, still there.
TEST_P(HostileRecord, IsLeftAloneAndBlocksNothing)
{
    Plant(".quellgard-222.intent", GetParam().Text(Shared.Folder(), Victims.Folder()));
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

// Another user's running copy holds its lock on the shared folder: the user's own run there is
// not held up by it.
TEST_F(SharedFolder, AnotherUsersLockHoldsNoOneElseUp)
{
    const auto folder = Platform::CanonicalFolder(Shared.Folder());
    ASSERT_TRUE(folder);
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(ThirdUser, ThirdUser, ThirdUser) != 0 ||
            setresuid(ThirdUser, ThirdUser, ThirdUser) != 0)
            std::_Exit(1);
        const Platform::TFolderLock lock(*folder);
        char byte = lock.IsHeld() ? 1 : 2;
        if (write(held[1], &byte, 1) == 1)
            static_cast<void>(read(release[0], &byte, 1));
        std::_Exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the other user holds the lock";
    const TWriteResult result = WriteSet(SetOf("out", 1));
    {
        const Platform::TFolderLock mine(*folder);
        EXPECT_FALSE(mine.IsHeld()) << "still held by the other user meanwhile";
    }
    byte = 0;
    EXPECT_EQ(write(release[1], &byte, 1), 1);
    waitpid(holder, nullptr, 0);
    for (int descriptor : {held[0], held[1], release[0], release[1]})
        close(descriptor);
    EXPECT_TRUE(result.Written) << result.Message;
    for (const auto& [path, bytes] : SetOf("out", 1))
        EXPECT_EQ(ReadFile(path), bytes);
}

// Links at the outputs' names in the shared folder: root writes through its own, and refuses
// one that another user planted, with the create error, before anything is written.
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
