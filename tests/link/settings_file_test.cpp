// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/own_files.hpp"
#include "link/settings_file.hpp"
#include "link/unique_fd.hpp"
#include "support/own_file_paths.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantle-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        path = (dir / "config" / "vantle-console" / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& contents) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << contents;
    }
    std::string contents() {
        std::ostringstream out;
        out << std::ifstream(path).rdbuf();
        return out.str();
    }
    ViewSettings load() {
        std::error_code error;
        ViewSettings settings = load_settings(path, error);
        EXPECT_FALSE(error) << error.message();
        return settings;
    }

    fs::path dir;
    std::string path;
};

// Puts an environment variable back as it was when the scope ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name))
            m_value = value;
    }
    ~SavedVariable() {
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

TEST_F(SettingsFile, LivesInTheConfigFolder) {
    SavedVariable config("XDG_CONFIG_HOME"), home("HOME");
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(default_settings_path(), "/somewhere/config/vantle-console/settings.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: as if unset
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(default_settings_path(), "/home/someone/.config/vantle-console/settings.ini");
}

TEST_F(SettingsFile, AMissingFileHoldsTheDefaults) {
    EXPECT_EQ(load(), ViewSettings{});
    EXPECT_FALSE(fs::exists(path)) << "reading makes nothing";
}

TEST_F(SettingsFile, WhatIsSavedComesBackAndOtherKeysStay) {
    write("# kept by hand\n[View]\nShowTime=true\nFutureKey=7\n[Other]\nX=y\n");
    ViewSettings settings;
    settings.show_control_codes = true;
    settings.carriage_return_to_line_start = true;
    settings.font_points = 18;
    settings.show_hex = true;
    ASSERT_FALSE(save_settings(path, settings));
    EXPECT_EQ(load(), settings);
    const std::string text = contents();
    EXPECT_NE(text.find("ShowBytesInHex=true"), std::string::npos) << text;
    for (const char* kept : {"# kept by hand", "FutureKey=7", "[Other]", "X=y"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
}

TEST_F(SettingsFile, SavingMakesItsFolders) {
    ASSERT_FALSE(save_settings(path, ViewSettings{.show_time = true}));
    EXPECT_TRUE(load().show_time);
}

TEST_F(SettingsFile, AValueThatCannotBeReadKeepsItsDefault) {
    write("[View]\nShowTime=perhaps\nFontPoints=large\nShowControlCodes=true\n");
    const ViewSettings settings = load();
    EXPECT_FALSE(settings.show_time);
    EXPECT_EQ(settings.font_points, 12);
    EXPECT_TRUE(settings.show_control_codes);
}

TEST_F(SettingsFile, AFileThatCannotBeReadOrWrittenSaysWhy) {
    write("this is not a key file\n\x01\x02");
    std::error_code error;
    EXPECT_EQ(load_settings(path, error), ViewSettings{});
    EXPECT_EQ(error, SettingsError::not_key_file);
    // It holds no one's settings: a save writes it over.
    EXPECT_FALSE(save_settings(path, ViewSettings{.show_time = true}));
    EXPECT_TRUE(load().show_time);

    if (::geteuid() != 0) { // root writes anywhere
        fs::remove(path);
        ::chmod(fs::path(path).parent_path().c_str(), 0500);
        EXPECT_EQ(save_settings(path, ViewSettings{}), std::errc::permission_denied);
        ::chmod(fs::path(path).parent_path().c_str(), 0700);
    }
}

// Something that is no file where the settings should be: refused at once, saying what it is,
// and left as it was. (In a child that ends after a while: an open that waits would hang the
// test.)
TEST_F(SettingsFile, WhatIsNoFileIsRefusedAtOnceSayingWhatItIs) {
    test::expect_each_refused_at_once(
        dir, path,
        [&] {
            std::error_code error;
            return load_settings(path, error) == ViewSettings{} ? error : std::error_code();
        },
        [&] { return save_settings(path, ViewSettings{.show_time = true}); });
}

// Settings kept elsewhere through a link stay so: the file it leads to is the one written.
// One that leads to /dev/null keeps nothing, and stays a link to it.
TEST_F(SettingsFile, ALinkIsFollowedAndStaysALink) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink("../../elsewhere/view.ini", path);
    ASSERT_FALSE(save_settings(path, ViewSettings{.font_points = 16}));
    EXPECT_TRUE(test::is_link(path));
    EXPECT_EQ(load().font_points, 16);
    std::error_code error;
    EXPECT_EQ(load_settings((dir / "elsewhere" / "view.ini").string(), error).font_points, 16);

    fs::remove(path);
    const std::string null = test::null_device_at(dir / "null");
    const mode_t before = test::mode_of(null);
    fs::create_symlink(null, path);
    EXPECT_FALSE(save_settings(path, ViewSettings{.show_time = true}));
    EXPECT_TRUE(test::is_link(path));
    EXPECT_EQ(load(), ViewSettings{});
    EXPECT_EQ(test::mode_of(null), before);
}

// Two consoles share the file: each writes only what it changed, so each keeps the other's change
// of another setting; a setting both changed is the last one's.
TEST_F(SettingsFile, TwoConsolesKeepEachOthersChanges) {
    write("[View]\nFontPoints=14\n");
    const ViewSettings first_read = load();
    const ViewSettings second_read = load();
    ViewSettings first = first_read;
    first.show_time = true;
    first.font_points = 16;
    ASSERT_FALSE(save_settings(path, first, first_read));
    ViewSettings second = second_read;
    second.show_control_codes = true;
    second.font_points = 10;
    ASSERT_FALSE(save_settings(path, second, second_read));
    EXPECT_EQ(load(),
              (ViewSettings{.show_control_codes = true, .show_time = true, .font_points = 10}));
    // Nothing changed: nothing written.
    fs::remove(path);
    EXPECT_FALSE(save_settings(path, second, second));
    EXPECT_FALSE(fs::exists(path));
}

// Another console (here a descriptor of this process) holds the file's lock: the save does not
// wait for it, and writes nothing.
TEST_F(SettingsFile, ALockHeldElsewhereIsNotWaitedFor) {
    write("[View]\nShowTime=false\n");
    unique_fd holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(test::returns_true_within(10, [&] {
        return save_settings(path, ViewSettings{.show_time = true}) == FileError::locked;
    }));
    EXPECT_FALSE(load().show_time);
    holder.reset();
    ASSERT_FALSE(save_settings(path, ViewSettings{.show_time = true}));
    EXPECT_TRUE(load().show_time);
}

} // namespace
} // namespace vantle
