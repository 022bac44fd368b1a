#pragma once
// The USB identities of the analysers and the dongle: CP210x bridges of Silicon Labs (vendor
// 10C4) with the makers' own product ids, which the Linux cp210x driver does not know by itself.
// Everything that names these ids takes them from here: the USB connect buttons, the dongle, the
// diagnosis, `kurim-cli ports` and the udev rules made at build time. Plain C++, no Qt: the rules
// generator is built from this header alone.

struct TKnownUsbDevice {
    const char* vendorId;  // 4 hexadecimal digits, as the analysers' makers write them
    const char* productId; // 4 hexadecimal digits
    const char* instance;  // the USB serial number the connect buttons look for
    const char* models;    // for people: what is plugged in when this id shows up
    bool dongle;           // the Bluetooth LE dongle, not an analyser
};

inline constexpr TKnownUsbDevice KnownUsbDevices[] = {
    {"10C4", "830F", "0001", "QAN Kestrel", false},
    {"10C4", "8310", "0001", "QAN Heron / Wren", false},
    {"10C4", "8B06", "0001", "Bluetooth LE dongle", true},
};

inline constexpr const TKnownUsbDevice& KestrelUsb = KnownUsbDevices[0];
inline constexpr const TKnownUsbDevice& HeronWrenUsb = KnownUsbDevices[1];
inline constexpr const TKnownUsbDevice& DongleUsb = KnownUsbDevices[2];

// The kernel's driver for these bridges, and the file of the udev rules that teach it their ids.
inline constexpr const char* BridgeDriver = "cp210x";
inline constexpr const char* UdevRulesFile = "60-kurim.rules";
