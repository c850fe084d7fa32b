// SPDX-License-Identifier: Apache-2.0
// mapcore-pak: packs a folder into a resource package that IO::FileManager reads as
// "/res/<package name>.pak", lists a package and extracts one (from anywhere) safely.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Extractor.h"
#include "PackageReader.h"
#include "Packer.h"

namespace {

// Usage text, printed to stdout for --help and to stderr after the error message when the
// arguments are wrong.
const char kUsage[] =
    "usage: mapcore-pak [pack] [--store] [--store-suffix SUFFIX]... [--block-size BYTES] FOLDER PACKAGE\n"
    "       mapcore-pak list PACKAGE\n"
    "       mapcore-pak extract [--max-bytes BYTES] PACKAGE FOLDER\n"
    "       mapcore-pak --help\n"
    "\n"
    "pack (the default): every regular file below FOLDER becomes the resource named by\n"
    "its path below FOLDER, dated by its modification time. Pipes, devices and the\n"
    "package itself are skipped with a line on stderr. PACKAGE's folder must exist.\n"
    "  --store               store every file instead of deflating it\n"
    "  --store-suffix SUFFIX store files whose name ends in SUFFIX (say .png: already\n"
    "                        compressed formats gain nothing and read faster stored);\n"
    "                        may be given again. Files that deflating does not make\n"
    "                        smaller are stored anyway\n"
    "  --block-size BYTES    split files larger than BYTES into parts read back as one\n"
    "                        stream (default 0: never)\n"
    "\n"
    "list: each resource with its size, packed size, method, date and name; split\n"
    "resources as one, with their number of parts.\n"
    "\n"
    "extract: writes each resource below FOLDER (made when missing). Refuses, before\n"
    "writing anything, a package with an absolute name, a \"..\" in a name, a symbolic\n"
    "link or more bytes than --max-bytes; never follows a link on the way nor\n"
    "overwrites a file.\n"
    "  --max-bytes BYTES     the most the package may declare in all (default 4 GiB)\n"
    "\n"
    "Options take their value as the next argument or after '=' (--block-size=65536).\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n";

// 4 << 30 = 4294967296 bytes, the 4 GiB default for --max-bytes.
const unsigned long long kDefaultMaxBytes = 4ull << 30;

// The parsed command line. The command stays "pack" unless the first operand names another
// command, and operands keep only what follows that command word.
struct Options {
    std::string command = "pack";
    Pak::Packer::Options packing;
    unsigned long long maxBytes = kDefaultMaxBytes;
    std::vector<std::string> operands;
};

// Requiring a leading digit rejects what strtoull would otherwise accept: empty text, leading
// spaces, '+', and "-1", which strtoull wraps to a huge value. Requiring *end to be the terminator
// rejects "64k". So "65536" gives 65536, while "", " 5", "-1" and "12k" give false and leave value
// untouched.
bool parseNumber(const char* text, unsigned long long max, unsigned long long& value) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

// 0 to go on, -1 after --help, else the exit code.
int parse(int argc, char** argv, Options& options, std::string& error) {
    // A value may follow as the next argument or after '=', as getopt_long allows for
    // required_argument.
    static const option kOptions[] = {{"store", no_argument, nullptr, 's'},
                                      {"store-suffix", required_argument, nullptr, 'S'},
                                      {"block-size", required_argument, nullptr, 'b'},
                                      {"max-bytes", required_argument, nullptr, 'm'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    // Silences getopt's own messages, so parse builds every error text itself.
    opterr = 0;
    int code = 0;
    unsigned long long number = 0;
    // The leading ':' in the option string makes getopt_long return ':' rather than '?' when a
    // value is missing, which is how the two error cases below are told apart. Options are taken
    // for every command; one a command does not use, such as --max-bytes with pack, is simply
    // ignored.
    while ((code = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        switch (code) {
            case 'h':
                std::fputs(kUsage, stdout);
                return -1;
            case 's':
                options.packing.compressed = false;
                break;
            case 'S':
                options.packing.storedSuffixes.push_back(optarg);
                break;
            case 'b':
                if (!parseNumber(optarg, 0xFFFFFFFFull, number)) {
                    error = "--block-size needs a number of bytes below 4 GiB, not \"" + std::string(optarg) +
                            "\"";
                    return 2;
                }
                // The bound of 0xFFFFFFFF checked above fits unsigned long, which has at least 32
                // bits.
                options.packing.blockSize = static_cast<unsigned long>(number);
                break;
            case 'm':
                // Parses straight into maxBytes, which keeps its default unless the text is a
                // valid number.
                if (!parseNumber(optarg, ~0ull, options.maxBytes)) {
                    error = "--max-bytes needs a number of bytes, not \"" + std::string(optarg) + "\"";
                    return 2;
                }
                break;
            case ':':
                // argv[optind - 1] is the argument getopt_long just consumed, here the option that
                // lacked its value.
                error = std::string(argv[optind - 1]) + " needs a value";
                return 2;
            default:
                error = "unknown option " + std::string(argv[optind - 1]);
                return 2;
        }
    }
    options.operands.assign(argv + optind, argv + argc);
    // The command word is looked for only after all options are taken. A FOLDER literally named
    // "list" would be read as the command, so it must be written as "./list".
    if (!options.operands.empty() && (options.operands[0] == "pack" || options.operands[0] == "list" ||
                                      options.operands[0] == "extract")) {
        options.command = options.operands[0];
        options.operands.erase(options.operands.begin());
    }
    // list takes PACKAGE alone; pack takes FOLDER PACKAGE and extract takes PACKAGE FOLDER.
    const std::size_t wanted = options.command == "list" ? 1 : 2;
    if (options.operands.size() != wanted) {
        error = options.command + " takes " + (wanted == 1 ? "one operand" : "two operands");
        return 2;
    }
    return 0;
}

// Names from a package may hold anything; the terminal gets them inert.
std::string printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        char code[8];
        std::snprintf(code, sizeof(code), c < 0x20 || c == 0x7f ? "\\x%02x" : "%c", c);
        shown += code;
    }
    return shown;
}

// Reads the whole package into memory and moves the bytes into the reader. It reports its own
// failure on stderr, so callers only turn false into exit code 1.
bool openPackage(const std::string& path, Pak::PackageReader& reader) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mapcore-pak: cannot read %s\n", path.c_str());
        return false;
    }
    // The extra parentheses stop the declaration from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!reader.open(std::move(bytes), error)) {
        // The reader's error is made printable because it may quote names taken from the package.
        std::fprintf(stderr, "mapcore-pak: %s: %s\n", path.c_str(), printable(error).c_str());
        return false;
    }
    return true;
}

// Exit code 1 when Packer::pack returns -1, else 0, with a summary line that adds the unshrunk
// count only when some file was stored for that reason.
int pack(const Options& options) {
    Pak::Packer packer(options.packing);
    std::string error;
    const int added = packer.pack(options.operands[0], options.operands[1], error);
    if (added < 0) {
        std::fprintf(stderr, "mapcore-pak: %s\n", error.c_str());
        return 1;
    }
    std::printf("mapcore-pak: %d resources from %s into %s", added, options.operands[0].c_str(),
                options.operands[1].c_str());
    if (packer.storedUnshrunk() > 0) {
        std::printf(" (%d stored: deflating did not make them smaller)", packer.storedUnshrunk());
    }
    std::printf("\n");
    return 0;
}

// Prints one line per resource. For a split resource, method, date and the link flag come from its
// first part's entry, while the sizes come from the resource as a whole.
int list(const Options& options) {
    Pak::PackageReader reader;
    if (!openPackage(options.operands[0], reader)) {
        return 1;
    }
    std::printf("%12s %12s  %-8s %-16s  %s\n", "bytes", "packed", "method", "date", "name");
    unsigned long long total = 0;
    for (const Pak::PackageReader::Resource& resource : reader.resources()) {
        const Pak::PackageReader::Entry& first = reader.entries()[resource.parts.front()];
        // Method codes other than 0 and 8 are printed as their bare number.
        const std::string method = first.method == 0   ? "stored"
                                   : first.method == 8 ? "deflate"
                                                       : std::to_string(first.method);
        char date[32];
        std::snprintf(date, sizeof(date), "%04d-%02d-%02d %02d:%02d", first.year, first.month, first.day,
                      first.hour, first.minute);
        std::string notes;
        if (resource.parts.size() > 1) {
            notes += " (" + std::to_string(resource.parts.size()) + " parts)";
        }
        // unsafeName gives an empty string for an acceptable name, else a reason. Listing shows
        // unsafe names with that reason instead of refusing the package, unlike extract.
        const std::string unsafe = Pak::PackageReader::unsafeName(resource.name);
        if (!unsafe.empty()) {
            notes += " (unsafe: " + unsafe + ")";
        }
        if (first.symbolicLink) {
            notes += " (a symbolic link)";
        }
        std::printf("%12llu %12llu  %-8s %-16s  %s%s\n", static_cast<unsigned long long>(resource.size),
                    static_cast<unsigned long long>(resource.packedSize), method.c_str(), date,
                    printable(resource.name).c_str(), notes.c_str());
        total += resource.size;
    }
    // The total counts the unpacked sizes, not the packed ones.
    std::printf("%zu resources, %llu bytes\n", reader.resources().size(), total);
    return 0;
}

// Exit code 1 when the reader cannot open the package or the extractor returns a negative count,
// else 0. Limits such as maxBytes are enforced inside Extractor.
int extract(const Options& options) {
    Pak::PackageReader reader;
    if (!openPackage(options.operands[0], reader)) {
        return 1;
    }
    Pak::Extractor extractor(reader, options.maxBytes);
    std::string error;
    const long written = extractor.extract(options.operands[1], error);
    if (written < 0) {
        std::fprintf(stderr, "mapcore-pak: %s: %s\n", options.operands[0].c_str(), printable(error).c_str());
        return 1;
    }
    std::printf("mapcore-pak: %ld files from %s into %s\n", written, options.operands[0].c_str(),
                options.operands[1].c_str());
    return 0;
}

}  // namespace

// Exit codes are 0 after --help or success, 2 after wrong arguments (with the usage text) and 1
// when a command fails. Any command other than list and extract, which after parse can only be
// "pack", runs pack.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    const int parsed = parse(argc, argv, options, error);
    if (parsed == -1) {
        return 0;
    }
    if (parsed != 0) {
        std::fprintf(stderr, "mapcore-pak: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.command == "list") {
        return list(options);
    }
    return options.command == "extract" ? extract(options) : pack(options);
}
