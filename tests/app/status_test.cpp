// SPDX-License-Identifier: GPL-3.0-or-later
// The status line at the foot of the window and the one info bar for messages.
#include "support/console_fixture.hpp"

#include <atk/atk.h>
#include <filesystem>
#include <fstream>

namespace vantle {
namespace {

using test::pump_until;

class Status : public test::ConsoleFixture {
protected:
    std::string status() { return window().status().get_text(); }

    // What a screen reader is told: the line's role and its text.
    std::pair<AtkRole, std::string> accessible() {
        AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(window().status().gobj()));
        gchar* text = atk_text_get_text(ATK_TEXT(object), 0, -1);
        std::pair<AtkRole, std::string> out{atk_object_get_role(object), text ? text : ""};
        g_free(text);
        return out;
    }

    void enter(const std::string& text) {
        window().command_entry().set_text(text);
        window().command_entry().activate();
    }
};

TEST_F(Status, SaysWhereTheConsoleStands) {
    const std::string open_a = a.slave_path + " · 57600 8N1";
    EXPECT_EQ(status(), "No port");

    button_a().set_active(true);
    EXPECT_EQ(status(), open_a);
    EXPECT_EQ(accessible(), std::make_pair(ATK_ROLE_STATUSBAR, open_a));

    // A transfer says so while it is on, with the pct the bar shows; its end gives the port's
    // state back.
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "notes.txt";
    std::ofstream(file) << std::string(1300, 'n');
    transfer().on_file_chosen(file);
    EXPECT_EQ(status(), "Sending notes.txt · 0 pct");
    a.device_writes("send 0\r\n");
    EXPECT_TRUE(pump_until([&] { return status() == "Sending notes.txt · 33 pct"; })) << status();
    EXPECT_EQ(window().transfer_window().progress_bar().get_text(), "33 pct");
    a.device_writes("can\r\n");
    EXPECT_TRUE(pump_until([&] { return !transfer().active(); }));
    EXPECT_EQ(status(), open_a);
    std::filesystem::remove(file);

    // Other features add their notes after the port's state, and take them away again.
    window().status().set_note("record", "Recording to session.txt");
    EXPECT_EQ(status(), open_a + " · Recording to session.txt");
    button_b().set_active(true);
    EXPECT_EQ(status(), b.slave_path + " · 57600 8N1 · Recording to session.txt");
    window().status().set_note("record", "");
    EXPECT_EQ(status(), b.slave_path + " · 57600 8N1");
}

// Four Enters on a refused command leave one message up, in the window, not four dialogs; a
// new message takes the place of the one showing.
TEST_F(Status, MessagesReplaceOneAnotherInOneBar) {
    button_a().set_active(true);
    const std::string too_long(254, 'a');
    for (int i = 0; i < 4; ++i)
        enter(too_long);
    EXPECT_TRUE(shown_dialogs().empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("too long"), std::string::npos) << messages()[0];
    EXPECT_TRUE(window().messages().bar().get_show_close_button());

    port().close_port();
    enter("status");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("No port is open"), std::string::npos) << messages()[0];

    dismiss_messages();
    EXPECT_TRUE(messages().empty());
    enter("status"); // and a message closed comes back when it is due again
    EXPECT_EQ(messages().size(), 1u);
}

} // namespace
} // namespace vantle
