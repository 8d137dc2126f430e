// The texts the virtual COM commands show the operator, with printf-style placeholders.
#pragma once

namespace nw::vcom_text {

// Each text is a printf format. Callers pass arguments matching its placeholders in number, order
// and type: here, four ints for the address parts.
inline constexpr const char* device_not_found =
    "Warning! Device with IP=%0d.%0d.%0d.%0d can't be found. The settings might be incorrect!";
// A string, then four ints; the text carries its own line break.
inline constexpr const char* not_logged_in =
    "You haven't login to the device (%s, %d.%d.%d.%d). \nPlease login to the device first.";
// The port number as an int, then two strings.
inline constexpr const char* applying = "Applying virtual COM settings to port %d of %s(%s)...";
inline constexpr const char* apply_failed = "Failed to apply virtual COM settings to port %d of %s(%s)!";
inline constexpr const char* ip_exists = "The IP %s has existed.";
inline constexpr const char* no_com_port =
    "There is no COM port in this device!\nIt can't be added into VCOM window!";
inline constexpr const char* load_question = "Do you want to load VCOM settings from last activity?";
inline constexpr const char* port_range = "The port number must be between 1 to 65535.";

} // namespace nw::vcom_text
