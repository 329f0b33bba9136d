// Real key events for a Wayland compositor, through its virtual keyboard (the protocol
// zwp_virtual_keyboard_v1, which wlroots compositors such as sway offer): the real-terminal suite's
// keys for foot, as xdotool types them under X. One keyboard for the whole run, so that Num Lock
// stays as a key left it, and every modifier pressed and released as a key of its own.
//
// It reads commands from standard input, one a line, and answers "done" for each once the
// compositor has every event of it:
//   key NAME...  each NAME as xdotool names keys: a keysym's name, after modifiers joined by +
//                (ctrl+shift+Tab, alt+KP_1, Num_Lock)
//   type TEXT    each character of TEXT as the key that types it on a US keyboard
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The protocol's interfaces, as its XML gives them: the manager makes a keyboard for a seat; the
// keyboard takes a keymap, then keys and the modifiers' state. No events either way.
extern const wl_interface virtual_keyboard_interface;
const wl_interface* create_types[] = {&wl_seat_interface, &virtual_keyboard_interface};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message manager_requests[] = {{"create_virtual_keyboard", "on", create_types}};
const wl_interface manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, nullptr};
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuu", no_types},
    {"destroy", "", no_types},
};
const wl_interface virtual_keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                                 keyboard_requests,         0, nullptr};
enum Request : uint32_t { keymap_request = 0, key_request = 1, modifiers_request = 2 };

wl_display* display = nullptr;
wl_seat* seat = nullptr;
wl_proxy* manager = nullptr;
wl_proxy* keyboard = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* state = nullptr;

void on_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr) {
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, manager_interface.name) == 0) {
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

uint32_t now_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Every event waits until the compositor has the one before, and a moment more, so that a client
// reading the keys sees them apart, as from a hand.
void send_key(uint32_t evdev_code, bool down) {
  wl_proxy_marshal(keyboard, key_request, now_ms(), evdev_code, down ? 1U : 0U);
  // xkb numbers keys 8 above evdev.
  xkb_state_update_key(state, evdev_code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  wl_proxy_marshal(keyboard, modifiers_request, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                   xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                   xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                   xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
  wl_display_roundtrip(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct Stroke {
  uint32_t evdev_code;
  bool shifted;
};

// The key that gives the keysym on the first layout, and whether Shift is needed for it. A keypad
// keysym's second level is Num Lock's, not Shift's: the lock's state, which the commands set with
// Num_Lock, chooses it.
std::optional<Stroke> stroke_for(xkb_keysym_t keysym) {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
    if (code < 8) {
      continue;
    }
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, 0);
    for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
      for (int i = 0; i < count; ++i) {
        if (syms[i] == keysym) {
          return Stroke{code - 8, level == 1 && !(keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal)};
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> modifier_code(const std::string& name) {
  if (name == "ctrl") {
    return KEY_LEFTCTRL;
  }
  if (name == "shift") {
    return KEY_LEFTSHIFT;
  }
  if (name == "alt") {
    return KEY_LEFTALT;
  }
  if (name == "super") {
    return KEY_LEFTMETA;
  }
  return std::nullopt;
}

// Presses the modifiers, then the key, and lets go of them in the other order.
bool strike(std::vector<uint32_t> modifiers, xkb_keysym_t keysym) {
  const std::optional<Stroke> stroke = stroke_for(keysym);
  if (!stroke) {
    return false;
  }
  if (stroke->shifted) {
    modifiers.push_back(KEY_LEFTSHIFT);
  }
  for (const uint32_t code : modifiers) {
    send_key(code, true);
  }
  send_key(stroke->evdev_code, true);
  send_key(stroke->evdev_code, false);
  for (auto code = modifiers.rbegin(); code != modifiers.rend(); ++code) {
    send_key(*code, false);
  }
  return true;
}

bool press_named(const std::string& combination) {
  std::vector<uint32_t> modifiers;
  std::string::size_type start = 0;
  for (std::string::size_type plus; (plus = combination.find('+', start)) != std::string::npos;
       start = plus + 1) {
    const std::optional<uint32_t> code = modifier_code(combination.substr(start, plus - start));
    if (!code) {
      return false;
    }
    modifiers.push_back(*code);
  }
  const std::string name = combination.substr(start);
  xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
  if (keysym == XKB_KEY_NoSymbol) {
    keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
  }
  return keysym != XKB_KEY_NoSymbol && strike(modifiers, keysym);
}

bool run_command(const std::string& line) {
  if (line.rfind("key ", 0) == 0) {
    std::istringstream names(line.substr(4));
    for (std::string name; names >> name;) {
      if (!press_named(name)) {
        return false;
      }
    }
    return true;
  }
  if (line.rfind("type ", 0) == 0) {
    for (const char c : line.substr(5)) {
      if (!strike({}, xkb_utf32_to_keysym(static_cast<unsigned char>(c)))) {
        return false;
      }
    }
    return true;
  }
  return false;
}

// The keymap goes to the compositor as a file, its text and the ending NUL.
bool send_keymap() {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (text == nullptr) {
    return false;
  }
  const size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
  std::free(text);
  if (!written) {
    return false;
  }
  wl_proxy_marshal(keyboard, keymap_request, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                   static_cast<uint32_t>(size));
  wl_display_roundtrip(display);
  close(fd);
  return true;
}

} // namespace

int main() {
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::cerr << "virtual-keyboard: no Wayland display\n";
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, nullptr);
  wl_display_roundtrip(display);
  if (seat == nullptr || manager == nullptr) {
    std::cerr << "virtual-keyboard: the compositor has no seat or no virtual keyboard\n";
    return 1;
  }
  keyboard = wl_proxy_marshal_constructor(manager, 0, &virtual_keyboard_interface, seat, nullptr);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  keymap =
      context != nullptr ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  if (keymap == nullptr || !send_keymap()) {
    std::cerr << "virtual-keyboard: no US keymap\n";
    return 1;
  }
  state = xkb_state_new(keymap);
  for (std::string line; std::getline(std::cin, line);) {
    if (!run_command(line)) {
      std::cerr << "virtual-keyboard: cannot type [" << line << "]\n";
      return 1;
    }
    std::cout << "done" << std::endl;
  }
  return 0;
}
