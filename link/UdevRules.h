#pragma once
// The udev rules that let a stock Linux serve the analysers and the dongle, made from the USB
// device table (UsbDevices.h) at build time and installed as lib/udev/rules.d/60-kurim.rules.
// Plain C++, no Qt: the build's small generator links only this.
#include <string>

std::string UdevRulesText();

// The id as sysfs writes it and udev compares it: lowercase ("830F" gives "830f").
std::string SysfsId(const char* id);
