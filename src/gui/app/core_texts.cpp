// Texts the core hands to the operator (English formats), listed here so the translation tools
// find them; the desktop program translates them in the "nw" context when it shows them.
#include <QtGlobal>

namespace nw::gui {

[[maybe_unused]] static const char* const kCoreTexts[] = {
    QT_TRANSLATE_NOOP("nw", "Nodeweave Utility V5.20"),
    QT_TRANSLATE_NOOP("nw", "Management utility has been executed."),
    QT_TRANSLATE_NOOP("nw", "Unable to create a File Mapping Object for Constructing a Ring!!"),
    QT_TRANSLATE_NOOP("nw", "Warning! Internal data for previous settings are corrupted! Please check registry "
                            "settings at HKEY_CURRENT_USER\\Software\\Corvane\\Portlyn VX.X.X"),
    QT_TRANSLATE_NOOP("nw", "Enter an integer between %d and %d."),
    QT_TRANSLATE_NOOP("nw", "Enter an integer."),
    QT_TRANSLATE_NOOP("nw", "Invalid settings of device address !"),
    QT_TRANSLATE_NOOP("nw", "Issuing transmission of a range of unicast packets might  involve some security "
                            "detection!"),
    QT_TRANSLATE_NOOP("nw", "Searching devices by IP addresses..."),
    QT_TRANSLATE_NOOP("nw", "The 'From' MAC address is above 'To' MAC address ."),
    QT_TRANSLATE_NOOP("nw", "The IP Address is invalid."),
    QT_TRANSLATE_NOOP("nw", "The MAC Address is invalid."),
    QT_TRANSLATE_NOOP("nw", "You didn't select any MAC address in the 'Select MAC addresses' area. \n"
                            "Please don't forget to choose them in the next time."),
    QT_TRANSLATE_NOOP("nw", "Cancel"),
    // The device list's column headers.
    QT_TRANSLATE_NOOP("nw", "No."),
    QT_TRANSLATE_NOOP("nw", "Caution"),
    QT_TRANSLATE_NOOP("nw", "Model"),
    QT_TRANSLATE_NOOP("nw", "IP Address"),
    QT_TRANSLATE_NOOP("nw", "MAC Address"),
    QT_TRANSLATE_NOOP("nw", "Host Name"),
    QT_TRANSLATE_NOOP("nw", "Kernel"),
    QT_TRANSLATE_NOOP("nw", "AP Information"),
};

} // namespace nw::gui
