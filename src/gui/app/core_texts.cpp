// Texts the core hands to the operator (English formats), listed here so the translation tools
// find them; the desktop program translates them in the "nw" context when it shows them.
#include <QtGlobal>

namespace nw::gui {

// QT_TRANSLATE_NOOP expands to its string literal, so the array only holds the English texts and
// is never read, hence [[maybe_unused]]. A translation is found only when the context "nw" and the
// source text match the core's format exactly, including doubled spaces, trailing spaces and line
// breaks. Editing an entry without the matching core text, or the reverse, leaves that message in
// English. Translations must keep the same printf conversions in the same order, because the core
// fills them after lookup. One entry repeats Application::kCatalogProblem verbatim.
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
    QT_TRANSLATE_NOOP("nw", "You didn't select any IP address in the list. Only the selected entries are searched: "
                            "please select them."),
    QT_TRANSLATE_NOOP("nw", "The settings cannot be kept in \"%s\": %s\nWhat you change in this session will be lost "
                            "when the program ends."),
    QT_TRANSLATE_NOOP("nw", "%s\nUntil it is mended every device is configured as a \"Normal\" one."),
    QT_TRANSLATE_NOOP("nw", "No keyring answered, so the login password is kept in your settings file (readable by "
                            "you only): %s"),
    QT_TRANSLATE_NOOP("nw", "Cancel"),
    // The configuration channel's connect retries.
    QT_TRANSLATE_NOOP("nw", "Connect Failed by %s"),
    QT_TRANSLATE_NOOP("nw", "Connect failed after retry SO_RCVTIMEO from 1 sec to 8 sec"),
    QT_TRANSLATE_NOOP("nw", "Setsockopt error, error code: %d"),
    // Security.
    QT_TRANSLATE_NOOP("nw", "This device  ( %s,  IP:%d.%d.%d.%d) does not support login process. "),
    QT_TRANSLATE_NOOP("nw", "Login to the device ( %s,  IP:%d.%d.%d.%d) successfully! Now you can config the "
                            "settings of COMs!"),
    QT_TRANSLATE_NOOP("nw", "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nPlease try it later."),
    QT_TRANSLATE_NOOP("nw", "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nEither the device does not "
                            "support Login service; or please use 'ping' command to confirm the device can be "
                            "reached first."),
    QT_TRANSLATE_NOOP("nw", "The device's IP and PC's IP are in different sub-network. It will take time to wait "
                            "timeout if the device can not be accessed by the gateway(router)."),
    QT_TRANSLATE_NOOP("nw", "Logout from the device (%s, IP:%d.%d.%d.%d) ."),
    QT_TRANSLATE_NOOP("nw", "The device (%s, %d.%d.%d.%d) password has been changed.\nPlease use the new password "
                            "to login from now on."),
    QT_TRANSLATE_NOOP("nw", "The device (%s, %d.%d.%d.%d) can not change the password for you. \nPlease try it "
                            "later."),
    QT_TRANSLATE_NOOP("nw", "You haven't login to the device (%s, %d.%d.%d.%d). \nPlease login to the device "
                            "first."),
    QT_TRANSLATE_NOOP("nw", "The user name for %s ( %d.%d.%d.%d ) is invalid!"),
    QT_TRANSLATE_NOOP("nw", "The characters of password is too long!"),
    QT_TRANSLATE_NOOP("nw", "Your new password entries did not match, \nplease retype them."),
    QT_TRANSLATE_NOOP("nw", "The characters of new password is too long!"),
    QT_TRANSLATE_NOOP("nw", "Connecting to the device..."),
    QT_TRANSLATE_NOOP("nw", "Logging in to the device..."),
    QT_TRANSLATE_NOOP("nw", "Logging in to the devices..."),
    QT_TRANSLATE_NOOP("nw", "Changing the password..."),
    // Network settings, locate, reboot and erase.
    QT_TRANSLATE_NOOP("nw", "Please set the appropriate IP settings for this device (%s, %d.%d.%d.%d)."),
    QT_TRANSLATE_NOOP("nw", "The characters of SNMP name is too long!"),
    QT_TRANSLATE_NOOP("nw", "The first value of IP/Gateway must be between 1 to 223."),
    QT_TRANSLATE_NOOP("nw", "The IP/Gateway cannot be a network address in the subnet network."),
    QT_TRANSLATE_NOOP("nw", "The IP/Gateway cannot be a broadcast address in the subnet network."),
    QT_TRANSLATE_NOOP("nw", "The static IP address that was just configured is already in use on the network. Do "
                            "you want to continue?"),
    QT_TRANSLATE_NOOP("nw", "Checking whether %d.%d.%d.%d is in use..."),
    QT_TRANSLATE_NOOP("nw", "For some models, the devices will restart to make the configurations work. Please wait "
                            "a moment !!!\r\nIf the configurations were not changed, it may be something wrong in "
                            "user name, password or IP configuration. Please check these again !"),
    QT_TRANSLATE_NOOP("nw", "The request could not be sent to the device (%s, %d.%d.%d.%d)."),
    QT_TRANSLATE_NOOP("nw", "This function is only available for some specific models. Please make sure what you "
                            "are doing."),
    // Forms and questions.
    QT_TRANSLATE_NOOP("nw", "The \"%s\" dialog is not available here."),
    QT_TRANSLATE_NOOP("nw", "Two devices answer at %d.%d.%d.%d: a connection cannot tell them apart, so nothing was "
                            "sent. Give one of them another address first."),
    QT_TRANSLATE_NOOP("nw", "&Continue"),
    QT_TRANSLATE_NOOP("nw", "&Quit"),
    QT_TRANSLATE_NOOP("nw", "&Overwrite"),
    QT_TRANSLATE_NOOP("nw", "&Skip"),
    // SNMP.
    QT_TRANSLATE_NOOP("nw", "The characters of SNMP location is too long!"),
    QT_TRANSLATE_NOOP("nw", "The characters of SNMP contact is too long!"),
    QT_TRANSLATE_NOOP("nw", "Can not successfully set SNMP properties to the device(%s, %d.%d.%d.%d)!"),
    QT_TRANSLATE_NOOP("nw", "Set SNMP' properties to devices successfully!"),
    QT_TRANSLATE_NOOP("nw", "Please set the appropriate SNMP settings for this device (%s, %d.%d.%d.%d)."),
    QT_TRANSLATE_NOOP("nw", "Reading the SNMP settings..."),
    QT_TRANSLATE_NOOP("nw", "Writing the SNMP settings..."),
    // Settings files.
    QT_TRANSLATE_NOOP("nw", "Failed to save the setting of %s (%d.%d.%d.%d) to \n%s !"),
    QT_TRANSLATE_NOOP("nw", "Successfully save the devices' setting to files!"),
    QT_TRANSLATE_NOOP("nw", "%s\nThis file already exists.\nReplace existing file?"),
    QT_TRANSLATE_NOOP("nw", "You can not save a file has read only attribute!"),
    QT_TRANSLATE_NOOP("nw", "Failed to set device setting to the device (%s, %d.%d.%d.%d) !"),
    QT_TRANSLATE_NOOP("nw", "Successfully set the device setting to devices!"),
    QT_TRANSLATE_NOOP("nw", "Can not apply to the device which has different model!"),
    QT_TRANSLATE_NOOP("nw", "The connection has been built in this device. If you configure this device's COMs, "
                            "the connection will be lost. Do you want to  continue?"),
    QT_TRANSLATE_NOOP("nw", "The settings file cannot be used:\n%s"),
    QT_TRANSLATE_NOOP("nw", "Reading the device settings"),
    QT_TRANSLATE_NOOP("nw", "Writing the device settings"),
    QT_TRANSLATE_NOOP("nw", "System settings"),
    QT_TRANSLATE_NOOP("nw", "COM%d"),
    // A serial port as the settings file dialogs show it.
    QT_TRANSLATE_NOOP("nw", "RS232"),
    QT_TRANSLATE_NOOP("nw", "RS485"),
    QT_TRANSLATE_NOOP("nw", "RS422"),
    QT_TRANSLATE_NOOP("nw", "%d bits"),
    QT_TRANSLATE_NOOP("nw", "%d bit"),
    QT_TRANSLATE_NOOP("nw", "None"),
    QT_TRANSLATE_NOOP("nw", "Odd"),
    QT_TRANSLATE_NOOP("nw", "Even"),
    QT_TRANSLATE_NOOP("nw", "Mark"),
    QT_TRANSLATE_NOOP("nw", "Space"),
    QT_TRANSLATE_NOOP("nw", "AUTO "),
    QT_TRANSLATE_NOOP("nw", "%d ms "),
    QT_TRANSLATE_NOOP("nw", "%d ms"),
    QT_TRANSLATE_NOOP("nw", "%d Bytes"),
    QT_TRANSLATE_NOOP("nw", "Enabled"),
    QT_TRANSLATE_NOOP("nw", "Disabled"),
    QT_TRANSLATE_NOOP("nw", "Xon/Xoff"),
    QT_TRANSLATE_NOOP("nw", "Hardware"),
    QT_TRANSLATE_NOOP("nw", "TCP server mode / Virtual COM: "),
    QT_TRANSLATE_NOOP("nw", "Local port: %d"),
    QT_TRANSLATE_NOOP("nw", "Special IP address: %d.%d.%d.%d"),
    QT_TRANSLATE_NOOP("nw", "Max connections: %d"),
    QT_TRANSLATE_NOOP("nw", "TCP client mode / Virtual COM: "),
    QT_TRANSLATE_NOOP("nw", "Destination IP address: %d.%d.%d.%d"),
    QT_TRANSLATE_NOOP("nw", "Destination port: %d"),
    QT_TRANSLATE_NOOP("nw", "TCP client mode / Second connection: "),
    QT_TRANSLATE_NOOP("nw", "Second: IP %d.%d.%d.%d, Port %d"),
    QT_TRANSLATE_NOOP("nw", "UDP mode"),
    QT_TRANSLATE_NOOP("nw", "Group %d: "),
    QT_TRANSLATE_NOOP("nw", "Port: %d, IP: %d.%d.%d.%d ~ %d.%d.%d.%d"),
    QT_TRANSLATE_NOOP("nw", "Lan 1: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d"),
    QT_TRANSLATE_NOOP("nw", "Lan 2: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d"),
    QT_TRANSLATE_NOOP("nw", "Packet delimiter(Network to Serial):"),
    QT_TRANSLATE_NOOP("nw", "Packet delimiter(Serial to Network):  "),
    QT_TRANSLATE_NOOP("nw", "Packet delimiter:"),
    QT_TRANSLATE_NOOP("nw", "Keep serial buffer:"),
    // COM port settings and the link mode pages.
    QT_TRANSLATE_NOOP("nw", "There is no COM port in Model=%s"),
    QT_TRANSLATE_NOOP("nw", "COM Ports Setting (%s, %d.%d.%d.%d)"),
    QT_TRANSLATE_NOOP("nw", "un match %d, %d"),
    QT_TRANSLATE_NOOP("nw", "port bind same %d"),
    QT_TRANSLATE_NOOP("nw", "Can not successfully set COM properties to COM%d of the device(%s, %d.%d.%d.%d)!"),
    QT_TRANSLATE_NOOP("nw", "Set COMs' properties to devices successfully!"),
    QT_TRANSLATE_NOOP("nw", "The local port has been set to COM%d!"),
    QT_TRANSLATE_NOOP("nw", "Reading the COM port settings..."),
    QT_TRANSLATE_NOOP("nw", "Writing the settings of COM%d..."),
    QT_TRANSLATE_NOOP("nw", "The port number must be between 1 to 65535."),
    QT_TRANSLATE_NOOP("nw", "The port number must be between 0 to 65535."),
    QT_TRANSLATE_NOOP("nw", "The IP address can not be 0.0.0.0."),
    QT_TRANSLATE_NOOP("nw", "The 1-st 3 values of the to-IP and from-IP must be the same."),
    QT_TRANSLATE_NOOP("nw", "The to-IP must be equal or bigger than the from-IP."),
    QT_TRANSLATE_NOOP("nw", "The 1-st set of UDP destination can not be disabled."),
    // The device list's column headers.
    QT_TRANSLATE_NOOP("nw", "No."),
    QT_TRANSLATE_NOOP("nw", "Caution"),
    QT_TRANSLATE_NOOP("nw", "Model"),
    QT_TRANSLATE_NOOP("nw", "IP Address"),
    QT_TRANSLATE_NOOP("nw", "MAC Address"),
    QT_TRANSLATE_NOOP("nw", "Host Name"),
    QT_TRANSLATE_NOOP("nw", "Kernel"),
    QT_TRANSLATE_NOOP("nw", "AP Information"),
    // Firmware download.
    QT_TRANSLATE_NOOP("nw", "The firmware is unmatched with the model %s (%d.%d.%d.%d).\nPlease use the correct firmware "
                            "version!"),
    QT_TRANSLATE_NOOP("nw", "Illegal magic string!"),
    QT_TRANSLATE_NOOP("nw", "The username or password to the model %s (%d.%d.%d.%d) is invalid!"),
    QT_TRANSLATE_NOOP("nw", "The file hasn't been downloaded to %s (%d.%d.%d.%d).\nPlease try it later!"),
    QT_TRANSLATE_NOOP("nw", "The device (%s, IP:%d.%d.%d.%d) has been upgraded firmware."),
    QT_TRANSLATE_NOOP("nw", "There are totally %d devices which firmware are upgraded successfully."),
    QT_TRANSLATE_NOOP("nw", "The firmware will be downloaded to an assigned device, please confirm it."),
    QT_TRANSLATE_NOOP("nw", "The file name of AP firmware is invalid!"),
    QT_TRANSLATE_NOOP("nw", "The file name of Kernel firmware is invalid!"),
    QT_TRANSLATE_NOOP("nw", "Downloading %s to %s (%d.%d.%d.%d)"),
    QT_TRANSLATE_NOOP("nw", "Begin downloading..."),
    QT_TRANSLATE_NOOP("nw", "The firmware file cannot be used:\n%s"),
    QT_TRANSLATE_NOOP("nw", "The device %s (%d.%d.%d.%d) runs version %s; the file holds version %s.\nDownload it all "
                            "the same?"),
    QT_TRANSLATE_NOOP("nw", "Preparing the firmware download"),
    QT_TRANSLATE_NOOP("nw", "The download program %s could not be started:\n%s"),
    QT_TRANSLATE_NOOP("nw", "Can not connect to the device!"),
    QT_TRANSLATE_NOOP("nw", "Waiting for the response from the device......."),
    QT_TRANSLATE_NOOP("nw", "Waiting for remote complete signal..."),
    QT_TRANSLATE_NOOP("nw", "Waiting for remote complete signal...\nErase flash complete!"),
    QT_TRANSLATE_NOOP("nw", "Waiting for remote complete signal...\nUpdate firmware complete!"),
    QT_TRANSLATE_NOOP("nw", "Upgrade from Disk"),
    // Parameter file download.
    QT_TRANSLATE_NOOP("nw", "This function is only available for some specific models. Please make sure what you are "
                            "doing."),
    QT_TRANSLATE_NOOP("nw", "This model can't allow download parameter function."),
    QT_TRANSLATE_NOOP("nw", "The parameter file name is invalid!"),
    QT_TRANSLATE_NOOP("nw", "The parameter file has been downloaded to %s (%d.%d.%d.%d)."),
    QT_TRANSLATE_NOOP("nw", "The parameter file hasn't been downloaded to %s (%d.%d.%d.%d).\nPlease try it later!"),
    QT_TRANSLATE_NOOP("nw", "Downloading %s to %s (%d.%d.%d.%d)\nAnd the device is erasing flash, please wait!"),
    QT_TRANSLATE_NOOP("nw", "Username or password error!\nPlease check and try it again!"),
    QT_TRANSLATE_NOOP("nw", "Login error!\nPlease check and try it again!"),
    QT_TRANSLATE_NOOP("nw", "Connect the device %s (%d.%d.%d.%d) failure!"),
    QT_TRANSLATE_NOOP("nw", "Download Parameter File from Disk"),
    // The Telnet fix-up before a firmware download.
    QT_TRANSLATE_NOOP("nw", "Error opening socket !"),
    QT_TRANSLATE_NOOP("nw", "bind() failed !"),
    QT_TRANSLATE_NOOP("nw", "connect() failed !"),
    QT_TRANSLATE_NOOP("nw", "The Telnet daemon file \"%s\" for %s (%d.%d.%d.%d) is missing:\n%s"),
    // The launchers.
    QT_TRANSLATE_NOOP("nw", "The device is not capable with web function."),
    QT_TRANSLATE_NOOP("nw", "The web page %s could not be opened: no program is set to open web pages on this desktop."),
    QT_TRANSLATE_NOOP("nw", "No Telnet client is installed on this computer.\nInstall the Debian package "
                            "\"inetutils-telnet\" and try again."),
    QT_TRANSLATE_NOOP("nw", "No terminal emulator was found.\nSet the environment variable TERMINAL to your terminal "
                            "program, or install one that provides x-terminal-emulator (for example the Debian "
                            "package \"xterm\")."),
    QT_TRANSLATE_NOOP("nw", "%s could not be started: %s"),
    QT_TRANSLATE_NOOP("nw", "Connecting to the web server of the device..."),
    // Linkora.
    QT_TRANSLATE_NOOP("nw", "This function requires exactly two selected devices. Please check your selection."),
    QT_TRANSLATE_NOOP("nw", "It is invalid for these two selected devices to apply this function. "),
    QT_TRANSLATE_NOOP("nw", "The unclick function is just for the linked AW-AW pair."),
    QT_TRANSLATE_NOOP("nw", "Before you start Linkora function, please make sure one device to be in regular AP mode!"),
    QT_TRANSLATE_NOOP("nw", "This function will make wireless devices to change the operation mode to be connected "
                            "via WDS settings. \r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait for "
                            "devices to connect..."),
    QT_TRANSLATE_NOOP("nw", "This function will make wireless devices to change the operation mode to be connected "
                            "via Ad hoc settings. \r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait "
                            "for devices to connect..."),
    QT_TRANSLATE_NOOP("nw", "This function will enable WPS mode of AP!"),
    // The reachability gate.
    QT_TRANSLATE_NOOP("nw", "Looking for a free address in the subnet of the device..."),
    QT_TRANSLATE_NOOP("nw", "Warning -- the network segment %0d.%0d.%0d.%0d seems to be reserved by Gateway. (such as "
                            "VPN configuration)\nRecommend to isolate Gateway to use this feature!\n"),
    QT_TRANSLATE_NOOP("nw", "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet leaves no address for "
                            "this computer, so it cannot be reached from here."),
    QT_TRANSLATE_NOOP("nw", "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet is too large to look for "
                            "a free address in, so it cannot be reached from here."),
    QT_TRANSLATE_NOOP("nw", "This computer's address in the subnet of the device %d.%d.%d.%d could not be added: the "
                            "program is not allowed to change network addresses (it needs the CAP_NET_ADMIN "
                            "capability)."),
};




} // namespace nw::gui
