/*
 * Reads a gzip-compressed tar from memory with libarchive and passes each accepted entry to a
 * PayloadSink. The first entry that breaks a rule refuses the whole payload. Names are normalised
 * to relative paths, and a map of every path given so far records its kind. With it, parent
 * folders missing from the archive are created first, nothing lands under a file or link, and no
 * path is given twice except a folder. File data is copied in 64 KiB pieces and checked against
 * the declared size and the total limit.
 */
#include "installer/PayloadReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "installer/Failure.h"

namespace {

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Splits on every '/' and keeps empty parts: "a//b/" gives "a", "", "b", "", and an empty path
// gives one empty part.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A link may point only down into its own folder's tree: without ".." steps
// and from a relative start, no chain of links inside the payload can lead
// above the folder it is unpacked into.
bool safeLinkTarget(std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  for (std::string_view part : components(target)) {
    if (part == "..") return false;
  }
  return true;
}

// "./" and the like: the folder the payload is unpacked into.
bool onlyCurrentFolder(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (std::string_view part : components(name)) {
    if (!part.empty() && part != ".") return false;
  }
  return true;
}

}  // namespace

// Empty and "." parts are dropped, and a ".." or a leading '/' gives an empty result, which
// callers treat as refused. "./bin//run" gives "bin/run", while "a/../b" and "./" give "".
std::string normalisePayloadPath(std::string_view name) {
  if (name.empty() || name.front() == '/') return {};
  std::string result;
  for (std::string_view part : components(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    if (!result.empty()) result += '/';
    result.append(part);
  }
  return result;
}

bool readPayload(std::string_view payload, PayloadSink& sink, std::string* error, const PayloadLimits& limits,
                 const std::function<void(double)>& progress) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return fail(error, "out of memory");
  // Only what the packager makes: tar (ustar, GNU, pax) inside gzip.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), payload.data(), payload.size()) != ARCHIVE_OK) {
    const char* reason = archive_error_string(reader.get());
    return fail(error, std::string("not a gzip-compressed tar: ") + (reason ? reason : "unreadable"));
  }

  // What each name already is, so nothing is written twice or through a link.
  std::unordered_map<std::string, PayloadEntry::Kind> seen;
  uint64_t totalBytes = 0;
  size_t entries = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    archive_entry* item = nullptr;
    int status = archive_read_next_header(reader.get(), &item);
    if (status == ARCHIVE_EOF) break;
    // Anything other than ARCHIVE_OK, warnings included, ends the read.
    if (status != ARCHIVE_OK) {
      const char* reason = archive_error_string(reader.get());
      return fail(error, std::string("damaged payload: ") + (reason ? reason : "unreadable entry"));
    }
    // Counted before the entry is looked at, so skipped "./" entries and repeated folders count
    // too.
    if (++entries > limits.maxEntries) return fail(error, "too many entries");
    if (progress && !payload.empty()) {
      // With -1, archive_filter_bytes gives the compressed bytes used so far; divided by the
      // payload size, that is the share, capped at 1.
      int64_t consumed = archive_filter_bytes(reader.get(), -1);
      progress(consumed <= 0 ? 0.0 : std::min(1.0, static_cast<double>(consumed) / static_cast<double>(payload.size())));
    }
    const char* rawName = archive_entry_pathname(item);
    std::string_view name = rawName ? rawName : "";
    // The raw name is checked before normalising, so padding with "./" parts cannot get past the
    // limit.
    if (name.size() > limits.maxPathBytes) return fail(error, "entry name too long");
    PayloadEntry entry;
    entry.path = normalisePayloadPath(name);
    if (entry.path.empty()) {
      // The archive's own top folder ("./") carries nothing to unpack.
      if (onlyCurrentFolder(name) && archive_entry_filetype(item) == AE_IFDIR) continue;
      return fail(error, "refused entry name: " + std::string(name));
    }
    // Hard links are refused even when they point inside the payload.
    if (archive_entry_hardlink(item)) return fail(error, "hard link refused: " + entry.path);
    switch (archive_entry_filetype(item)) {
      case AE_IFREG:
        entry.kind = PayloadEntry::Kind::File;
        break;
      case AE_IFDIR:
        entry.kind = PayloadEntry::Kind::Directory;
        break;
      case AE_IFLNK:
        entry.kind = PayloadEntry::Kind::Link;
        break;
      default:
        return fail(error, "special file refused: " + entry.path);
    }
    // Keeps only rwx for the owner and r-x for group and others, so setuid, setgid, sticky and
    // group or other write bits go: 04777 becomes 0755.
    entry.mode = static_cast<unsigned>(archive_entry_perm(item)) & 0755;

    // Every folder on the way must be a folder of this payload (or new).
    std::string prefix;
    std::vector<std::string_view> parts = components(entry.path);
    // Checks each parent in turn ("a/b/c" checks "a", then "a/b"). An unseen one is made with mode
    // 0755 and recorded as a folder, so archives without folder entries still unpack.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!prefix.empty()) prefix += '/';
      prefix.append(parts[i]);
      auto found = seen.find(prefix);
      if (found == seen.end()) {
        seen.emplace(prefix, PayloadEntry::Kind::Directory);
        PayloadEntry folder;
        folder.kind = PayloadEntry::Kind::Directory;
        folder.path = prefix;
        folder.mode = 0755;
        if (!sink.directory(folder)) return fail(error, "cannot make folder " + prefix);
      } else if (found->second != PayloadEntry::Kind::Directory) {
        return fail(error, "entry below a file or link refused: " + entry.path);
      }
    }
    auto found = seen.find(entry.path);
    if (found != seen.end()) {
      // A folder may be named again; nothing else may be replaced.
      if (found->second == PayloadEntry::Kind::Directory && entry.kind == PayloadEntry::Kind::Directory) continue;
      return fail(error, "entry given twice: " + entry.path);
    }
    seen.emplace(entry.path, entry.kind);

    if (entry.kind == PayloadEntry::Kind::Directory) {
      // Folders always get owner rwx so later entries can be written into them: 0500 becomes 0700.
      entry.mode |= 0700;
      if (!sink.directory(entry)) return fail(error, "cannot make folder " + entry.path);
      continue;
    }
    if (entry.kind == PayloadEntry::Kind::Link) {
      const char* target = archive_entry_symlink(item);
      entry.linkTarget = target ? target : "";
      if (entry.linkTarget.size() > limits.maxPathBytes || !safeLinkTarget(entry.linkTarget))
        return fail(error, "link pointing outside refused: " + entry.path + " -> " + entry.linkTarget);
      if (!sink.link(entry)) return fail(error, "cannot make link " + entry.path);
      continue;
    }
    // Files always get owner read and write: 0444 becomes 0644.
    entry.mode |= 0600;
    // An unset size counts as 0, so any data at all makes the file longer than declared.
    int64_t declared = archive_entry_size_is_set(item) ? archive_entry_size(item) : 0;
    if (declared < 0) return fail(error, "damaged payload: negative size of " + entry.path);
    entry.size = static_cast<uint64_t>(declared);
    // Written as a subtraction so a huge declared size cannot overflow; totalBytes never passes
    // the limit. With a limit of 100 and 90 already taken, a file of 11 is refused.
    if (entry.size > limits.maxTotalBytes - totalBytes) return fail(error, "payload too large");
    if (!sink.beginFile(entry)) return fail(error, "cannot write " + entry.path);
    uint64_t written = 0;
    for (;;) {
      la_ssize_t count = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (count == 0) break;
      if (count < 0) {
        const char* reason = archive_error_string(reader.get());
        return fail(error, "damaged payload in " + entry.path + ": " + (reason ? reason : "unreadable"));
      }
      written += static_cast<uint64_t>(count);
      // Checked for each piece, so the first piece beyond the declared size stops the read before
      // it is written.
      if (written > entry.size) return fail(error, "damaged payload: " + entry.path + " longer than declared");
      if (!sink.fileData(buffer.data(), static_cast<size_t>(count))) return fail(error, "cannot write " + entry.path);
    }
    // Short data also fails, so totalBytes grows by exactly the declared size.
    if (written != entry.size) return fail(error, "damaged payload: " + entry.path + " is cut short");
    totalBytes += written;
    if (!sink.endFile()) return fail(error, "cannot write " + entry.path);
  }
  return true;
}
