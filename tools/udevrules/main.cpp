// kurim-udev-rules FILE: writes the udev rules of UdevRules.h into FILE (complete or not at all).
// Run by the build; not installed.
#include "link/UdevRules.h"
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kurim-udev-rules FILE\n");
        return 2;
    }
    const std::string path = argv[1], temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << UdevRulesText();
        out.close();
        if (!out) {
            std::fprintf(stderr, "kurim-udev-rules: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kurim-udev-rules: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
