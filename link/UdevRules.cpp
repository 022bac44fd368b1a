/*
 * Writes the text of the udev rules file from KnownUsbDevices: a header comment, a jump past all
 * rules on removal, three rules for each device, then the end label.
 */
#include "UdevRules.h"
#include "UsbDevices.h"
#include <cctype>

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values.
std::string SysfsId(const char* id) {
    std::string s(id);
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string UdevRulesText() {
    const std::string driver = BridgeDriver;
    std::string out =
        "# " + std::string(UdevRulesFile) +
        ": made from KURIM's table of USB devices at build time; edit the table, not this file.\n"
        "#\n"
        "# The analysers and the Bluetooth LE dongle are CP210x USB-to-UART bridges with product\n"
        "# ids of their own, which the " +
        driver + " driver does not know: when one is plugged in, " + driver +
        " is\n"
        "# loaded and learns its id (an id it has already is refused, which does no harm), so the\n"
        "# device gets its tty. The tty goes to the user at the desktop (uaccess, which works "
        "only\n"
        "# in a file sorting before 73-seat-late.rules), and ModemManager does not probe it.\n"
        "# sysfs writes the ids in lowercase, and udev compares them as written.\n"
        "\n"
        "ACTION==\"remove\", GOTO=\"kurim_end\"\n";
    // For each device, one rule keeps ModemManager off the USB device, one on add loads the driver
    // and writes "vid pid" to its new_id with any refusal ignored, and one tags the device's tty
    // for uaccess and ModemManager ignore.
    for (const TKnownUsbDevice& d : KnownUsbDevices) {
        const std::string vid = SysfsId(d.vendorId), pid = SysfsId(d.productId);
        const std::string usb = "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", "
                                "ATTR{idVendor}==\"" +
                                vid + "\", ATTR{idProduct}==\"" + pid + "\"";
        out += "\n# " + std::string(d.models) + "\n";
        out += usb + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
        out += "ACTION==\"add\", " + usb + ", RUN{builtin}+=\"kmod load " + driver +
               "\", RUN+=\"/bin/sh -c 'echo " + vid + " " + pid + " >/sys/bus/usb-serial/drivers/" +
               driver + "/new_id 2>/dev/null || true'\"\n";
        out += "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + vid + "\", ATTRS{idProduct}==\"" + pid +
               "\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
    }
    // Every rule above is skipped on remove because the GOTO at the top lands here.
    out += "\nLABEL=\"kurim_end\"\n";
    return out;
}
