#pragma once

// An output file that appears whole or not at all. The bytes go to a new
// temporary file beside the target; commit() closes it and renames it over the
// target, so a run that fails (a full disk, a closed folder) leaves whatever
// the target held before, and no partial file. Without commit() the temporary
// file is removed.
//
// Writes are passed straight to the OS: callers buffer in large blocks.

#include <cstdio>
#include <memory>
#include <string>

#include "io/byte_sink.h"
#include "io/status.h"

namespace morvane {

class OutputFile : public ByteSink {
  public:
    // Creates the temporary file; on failure the error names the target.
    static Status create(const std::string& target, std::unique_ptr<OutputFile>& out);

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    bool write(const char* data, std::size_t size) override;
    Status status() const override;

    // Closes the file and moves it over the target.
    Status commit();

    const std::string& temporary_path() const { return temporary_; }

  private:
    OutputFile(std::string target, std::string temporary, std::FILE* file);
    void discard();

    std::string target_;
    std::string temporary_;
    std::FILE* file_;
    Status status_;
};

}  // namespace morvane
