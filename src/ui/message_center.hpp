#pragma once

#include <gtkmm.h>
#include <list>
#include <memory>
#include <string>

namespace vantle {

// Non-modal error messages over a parent window. Each message lives until the user dismisses
// it; nothing here nests a main loop, so the console keeps running while a message is up.
class MessageCenter : public sigc::trackable {
public:
    explicit MessageCenter(Gtk::Window& parent) : m_parent(parent) {}

    // `primary` says what happened, `secondary` why and what to do. `over` puts the message over
    // another window than the parent, e.g. the one it concerns.
    void show(const std::string& primary, const std::string& secondary,
              Gtk::Window* over = nullptr);

private:
    void forget(const Gtk::MessageDialog* dialog);

    Gtk::Window& m_parent;
    std::list<std::unique_ptr<Gtk::MessageDialog>> m_dialogs;
};

} // namespace vantle
