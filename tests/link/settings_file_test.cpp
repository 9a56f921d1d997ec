// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/settings_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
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
    EXPECT_TRUE(error);

    fs::remove(path);
    fs::create_directories(path); // a folder where the file should be
    load_settings(path, error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(save_settings(path, ViewSettings{}));

    if (::geteuid() != 0) { // root writes anywhere
        fs::remove(path);
        ::chmod(fs::path(path).parent_path().c_str(), 0500);
        EXPECT_EQ(save_settings(path, ViewSettings{}), std::errc::permission_denied);
        ::chmod(fs::path(path).parent_path().c_str(), 0700);
    }
}

} // namespace
} // namespace vantle
