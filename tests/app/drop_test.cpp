// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the window with the real pointer (XTest) from a drag source of the test's
// own, so the drop goes through X's drag and drop as one from a file manager does.
#include "protocol/command_line.hpp"
#include "protocol/transfer.hpp"
#include "support/console_fixture.hpp"

#include <X11/extensions/XTest.h>
#include <filesystem>
#include <fstream>
#include <gdk/gdkx.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

class Drop : public test::OpenConsoleFixture {
protected:
    void SetUp() override {
        OpenConsoleFixture::SetUp();
        window().move(0, 0);
        source_window.set_default_size(120, 60);
        source_window.add(source);
        source_window.move(40, 260); // over the console
        source_window.show_all();
        // As a file manager does: the files as URIs, and as text.
        source.drag_source_set({Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 1)},
                               Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
        source.drag_source_add_text_targets();
        source.signal_drag_data_get().connect([this](const Glib::RefPtr<Gdk::DragContext>&,
                                                     Gtk::SelectionData& data, guint info, guint) {
            if (info == 1)
                data.set_uris(std::vector<Glib::ustring>(uris.begin(), uris.end()));
            else
                data.set_text(uris.front());
        });
        source.signal_drag_end().connect(
            [this](const Glib::RefPtr<Gdk::DragContext>&) { drag_ended = true; });
        ASSERT_TRUE(pump_until([&] { return source_window.get_mapped(); }));
        source.signal_drag_begin().connect(
            [this](const Glib::RefPtr<Gdk::DragContext>& context) { dragging = context; });
    }
    void TearDown() override {
        source_window.hide();
        OpenConsoleFixture::TearDown();
    }

    // Moves the pointer to (x, y) on the screen and waits until GDK sees it there.
    void pointer_to(int x, int y) {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        // Screen -1 means the one the pointer is on, and CurrentTime, which is 0, serves here as a
        // delay of none. The flush sends the request out of Xlib's buffer at once.
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
        ASSERT_TRUE(pump_until([&] {
            int at_x = -1, at_y = -1;
            gdk_device_get_position(pointer, nullptr, &at_x, &at_y);
            return at_x == x && at_y == y;
        }));
    }
    // Does not wait for the event to arrive; drag_onto_window waits for what the press or the
    // release brings about.
    void button(bool down) {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
    }

    // Drags from the source onto the main window (its button bar, or the command entry) and lets
    // go there.
    void drag_onto_window(bool onto_entry) {
        // One test drags several times, so the results of the drag before must be cleared, or the
        // waits below could pass on them.
        drag_ended = false;
        dragging.reset();
        int sx = 0, sy = 0;
        source_window.get_window()->get_origin(sx, sy);
        int wx = 0, wy = 0;
        window().get_window()->get_origin(wx, wy);
        // A point near the top of the window, in the window's own coordinates; for the entry it is
        // replaced by a point 20, 5 inside the entry.
        int tx = 300, ty = 20;
        if (onto_entry)
            window().command_entry().translate_coordinates(window(), 20, 5, tx, ty);
        const int from_x = sx + 60, from_y = sy + 30, to_x = wx + tx, to_y = wy + ty;
        pointer_to(from_x, from_y);
        button(true);
        // The source must have taken the press before the pointer moves, or the motion would not
        // count as a drag.
        ASSERT_TRUE(pump_until([&] { return source.get_state_flags() & Gtk::STATE_FLAG_ACTIVE; }));
        // Small steps give GTK the motion it needs to start a drag and to find the window under
        // it. Multiplying before dividing makes step 20 land exactly on the target: from 100 to
        // 300, step 1 gives 110 and step 20 gives 300.
        for (int step = 1; step <= 20; ++step)
            pointer_to(from_x + (to_x - from_x) * step / 20, from_y + (to_y - from_y) * step / 20);
        // Let go once the window has said it takes the drop, as a person sees the cursor change.
        ASSERT_TRUE(pump_until([&] {
            return dragging && dragging->get_selected_action() == Gdk::ACTION_COPY;
        })) << "the window does not take the drop";
        button(false);
        ASSERT_TRUE(pump_until([&] { return drag_ended; })) << "the drag did not end";
    }

    Gtk::Window source_window;
    Gtk::Button source{"files"};
    std::vector<std::string> uris;
    bool drag_ended = false;
    Glib::RefPtr<Gdk::DragContext> dragging;
};

TEST_F(Drop, ADroppedFileGoesOutAsAChosenOneWould) {
    const fs::path file = dir / "firmware.bin";
    { std::ofstream(file) << std::string(1300, 'f'); }
    fs::create_directories(dir / "a folder");
    struct Case {
        const char* name;
        std::vector<std::string> dropped;
        const char* said; // nullptr: announced
        bool onto_entry = false;
    };
    const std::string uri = Glib::filename_to_uri(file.string());
    // Each file sent after a refusal: the refusal's message goes once a file is taken.
    const Case cases[] = {
        {"a folder", {Glib::filename_to_uri((dir / "a folder").string())}, "cannot be sent"},
        {"one file", {uri}, nullptr},
        {"two files", {uri, uri}, "2 files were dropped"},
        {"one file onto the command entry", {uri}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uris = c.dropped;
        window().command_entry().set_text("typed");
        const bool sending = transfer().active();
        drag_onto_window(c.onto_entry);
        if (c.said) {
            ASSERT_TRUE(pump_until([&] { return !messages().empty(); }));
            EXPECT_NE(messages()[0].find(c.said), std::string::npos) << messages()[0];
            EXPECT_EQ(transfer().active(), sending); // a transfer on goes on
            EXPECT_TRUE(a.device_drain(100ms).empty());
            continue;
        }
        const Bytes announced = command_line_frame(announcement_text("firmware.bin", 1300));
        EXPECT_EQ(a.device_reads(announced.size(), 5s), announced);
        EXPECT_TRUE(transfer().active());
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(window().command_entry().get_text(), "typed");
    }
}

} // namespace
} // namespace vantle
