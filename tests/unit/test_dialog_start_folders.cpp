// Where the file dialogs of the file menu and the video window open: in the
// folder remembered for them, else in the user's folder for their kind of
// file (pictures, documents, videos, as the desktop names them), else in
// home; never in the program's folder or the process's working folder.
#include "drafts/draft_commands.h"
#include "import/picture_commands.h"
#include "import/video_commands.h"
#include "platform/file_operations.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tphcq::test {
namespace {

namespace fs = std::filesystem;

// A home of its own with the desktop's configuration in it.
struct UserHome {
    TempDir dir;
    std::string home = dir.file("home");
    ScopedEnv homeEnv{"HOME", home};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home + "/.config"};
    UserHome() { fs::create_directories(home + "/.config"); }
};

enum class UserDirs {
    UserDirsExist,     // user-dirs.dirs names folders that exist
    DefaultsExist,     // no user-dirs.dirs; ~/Pictures, ~/Documents, ~/Videos exist
    NamedButMissing,   // user-dirs.dirs names folders nobody made
    NothingAnywhere,   // neither the file nor the default folders
};

struct Command {
    const char* name;
    UserFileKind kind;
    std::function<void(Editor&)> run;
    // Makes the command remember a folder of the user's; returns the folder
    // the next dialog should open in.
    std::function<std::string(EditorFixture&, const std::string& folder)> remember;
};

const char* const kDraftFolder = "草稿目录";

std::vector<Command> commands()
{
    return {
        {"打开背景", UserFileKind::Pictures, [](Editor& e) { openBackground(e); },
         // The shared dialog remembers where its last use ended.
         [](EditorFixture& f, const std::string& folder) {
             f.ui.fileAnswers.push_back(folder + "/missing.png");
             openBackground(f.editor);
             f.ui.messages.clear();
             return folder + "/";
         }},
        {"添加图片", UserFileKind::Pictures, [](Editor& e) { addPicture(e); },
         [](EditorFixture& f, const std::string& folder) {
             f.editor.settings().write("记录", "图片目录", folder + "/");
             return folder + "/";
         }},
        {"保存草稿", UserFileKind::Documents, [](Editor& e) { saveDraft(e); },
         [](EditorFixture& f, const std::string& folder) {
             f.editor.settings().write("记录", kDraftFolder, folder + "/");
             return folder + "/";
         }},
        {"打开草稿", UserFileKind::Documents, [](Editor& e) { openDraft(e); },
         [](EditorFixture& f, const std::string& folder) {
             f.editor.settings().write("记录", kDraftFolder, folder + "/");
             return folder + "/";
         }},
        {"浏览 (视频)", UserFileKind::Videos, [](Editor& e) { browseVideo(e); },
         [](EditorFixture& f, const std::string& folder) {
             f.editor.settings().write("记录", "视频目录", folder);
             return folder;
         }},
    };
}

std::string expectedFolder(UserDirs setup, const std::string& home, UserFileKind kind)
{
    const char* named = kind == UserFileKind::Pictures ? "图片" : kind == UserFileKind::Documents ? "文档" : "视频";
    const char* standard = kind == UserFileKind::Pictures  ? "Pictures"
                           : kind == UserFileKind::Documents ? "Documents"
                                                             : "Videos";
    switch (setup) {
    case UserDirs::UserDirsExist: return home + "/" + named;
    case UserDirs::DefaultsExist: return home + "/" + standard;
    case UserDirs::NamedButMissing:
    case UserDirs::NothingAnywhere: return home;
    }
    return {};
}

void prepare(UserDirs setup, const std::string& home)
{
    if (setup == UserDirs::UserDirsExist || setup == UserDirs::NamedButMissing)
        writeText(home + "/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                    "XDG_PICTURES_DIR=\"$HOME/图片\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n"
                                                    "XDG_VIDEOS_DIR=\"$HOME/视频/\"\n");
    const char* const made[] = {"图片", "文档", "视频"};
    const char* const standard[] = {"Pictures", "Documents", "Videos"};
    if (setup == UserDirs::UserDirsExist)
        for (const char* f : made) fs::create_directories(home + "/" + f);
    if (setup == UserDirs::DefaultsExist)
        for (const char* f : standard) fs::create_directories(home + "/" + f);
}

TEST(DialogStartFolders, NothingRememberedOpensTheUsersFolderForTheKindElseHome)
{
    const struct {
        const char* name;
        UserDirs setup;
    } setups[] = {
        {"user-dirs.dirs naming folders that exist", UserDirs::UserDirsExist},
        {"the desktop's default folders", UserDirs::DefaultsExist},
        {"user-dirs.dirs naming folders that are missing", UserDirs::NamedButMissing},
        {"no user folders at all", UserDirs::NothingAnywhere},
    };
    for (const auto& s : setups) {
        for (const Command& c : commands()) {
            UserHome user;
            prepare(s.setup, user.home);
            EditorFixture f;
            c.run(f.editor);
            ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u) << c.name << ", " << s.name;
            const std::string shown = f.ui.fileDialogsShown.back().folder;
            EXPECT_EQ(shown, expectedFolder(s.setup, user.home, c.kind)) << c.name << ", " << s.name;
            EXPECT_NE(shown, f.editor.folders().runDir) << c.name << ", " << s.name;
            EXPECT_NE(shown, fs::current_path().string()) << c.name << ", " << s.name;
            EXPECT_TRUE(f.ui.messages.empty()) << c.name << ", " << s.name;
        }
    }
}

TEST(DialogStartFolders, ARememberedFolderWinsOverTheUsersFolder)
{
    for (const Command& c : commands()) {
        UserHome user;
        prepare(UserDirs::UserDirsExist, user.home);
        EditorFixture f;
        const std::string elsewhere = f.dir.file("elsewhere");
        fs::create_directories(elsewhere);
        const std::string expected = c.remember(f, elsewhere);
        c.run(f.editor);
        ASSERT_FALSE(f.ui.fileDialogsShown.empty()) << c.name;
        EXPECT_EQ(f.ui.fileDialogsShown.back().folder, expected) << c.name;
    }
}

// "保存草稿" cannot open in a remembered folder that is gone; it falls back
// to the documents folder, not to the program's.
TEST(DialogStartFolders, AGoneDraftFolderSavesIntoTheDocumentsFolder)
{
    UserHome user;
    prepare(UserDirs::UserDirsExist, user.home);
    EditorFixture f;
    f.editor.settings().write("记录", kDraftFolder, f.dir.file("gone/"));
    saveDraft(f.editor);
    ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, user.home + "/文档");
}

}  // namespace
}  // namespace tphcq::test
