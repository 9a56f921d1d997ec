// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pasted_text.hpp"

namespace vantle {

bool cut_by_zero_byte(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero != std::string_view::npos &&
           bytes.find_first_not_of('\0', zero) != std::string_view::npos;
}

void request_pasted_text(const Glib::RefPtr<Gtk::Clipboard>& clipboard,
                         const sigc::slot<void(const PastedText&)>& done) {
    // UTF-8 first, as GTK asks: its bytes come with their length, zero bytes and all.
    clipboard->request_contents("UTF8_STRING", [clipboard, done](const Gtk::SelectionData& data) {
        if (data.get_length() < 0) {
            // Not offered as UTF-8: in whatever form GTK finds, which it has cut already.
            clipboard->request_text([done](const Glib::ustring& text) { done(PastedText{text}); });
            return;
        }
        const auto* bytes = reinterpret_cast<const char*>(data.get_data());
        if (cut_by_zero_byte({bytes, static_cast<std::size_t>(data.get_length())}))
            done(PastedText{{}, true});
        else
            done(PastedText{data.get_text()});
    });
}

} // namespace vantle
