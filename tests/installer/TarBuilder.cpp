#include "TarBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

TarBuilder& TarBuilder::file(const std::string& name, const std::string& content, unsigned mode) {
  entries_.push_back({name, AE_IFREG, mode, content, {}});
  return *this;
}

TarBuilder& TarBuilder::directory(const std::string& name, unsigned mode) {
  entries_.push_back({name, AE_IFDIR, mode, {}, {}});
  return *this;
}

TarBuilder& TarBuilder::symlink(const std::string& name, const std::string& target) {
  entries_.push_back({name, AE_IFLNK, 0777, {}, target});
  return *this;
}

TarBuilder& TarBuilder::hardlink(const std::string& name, const std::string& target) {
  entries_.push_back({name, AE_IFREG, 0644, {}, target, true});
  return *this;
}

TarBuilder& TarBuilder::device(const std::string& name) {
  entries_.push_back({name, AE_IFCHR, 0644, {}, {}});
  return *this;
}

TarBuilder& TarBuilder::pipe(const std::string& name) {
  entries_.push_back({name, AE_IFIFO, 0644, {}, {}});
  return *this;
}

namespace {

la_ssize_t append(archive*, void* data, const void* bytes, size_t length) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

std::string TarBuilder::gzip() const {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_set_format_gnutar(writer);
  archive_write_add_filter_gzip(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    archive_write_free(writer);
    throw std::runtime_error("cannot start a tar");
  }
  for (const Entry& entry : entries_) {
    archive_entry* item = archive_entry_new();
    archive_entry_set_pathname(item, entry.name.c_str());
    archive_entry_set_filetype(item, entry.type);
    archive_entry_set_perm(item, entry.mode);
    archive_entry_set_mtime(item, 1700000000, 0);
    if (entry.hard) {
      archive_entry_set_hardlink(item, entry.target.c_str());
    } else if (entry.type == AE_IFLNK) {
      archive_entry_set_symlink(item, entry.target.c_str());
    }
    if (entry.type == AE_IFCHR) archive_entry_set_rdev(item, 0x0103);
    archive_entry_set_size(item, static_cast<la_int64_t>(entry.content.size()));
    if (archive_write_header(writer, item) != ARCHIVE_OK) {
      archive_entry_free(item);
      archive_write_free(writer);
      throw std::runtime_error("cannot write the entry " + entry.name);
    }
    if (!entry.content.empty()) archive_write_data(writer, entry.content.data(), entry.content.size());
    archive_entry_free(item);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}
