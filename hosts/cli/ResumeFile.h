#pragma once

#include <set>
#include <string>
#include <string_view>

// The JSON lines of an earlier run of a batch, to be carried on: which URLs
// it answered, and the end where this run's lines go. A URL is answered by a
// line that is a JSON object with that "url" and no "error" key; a failed URL
// is checked again. A last line without its line feed counts only when it is
// a whole object; either way this run's lines start on a fresh line, so a
// line cut short by an interrupted run stays apart from the new ones.
class ResumeFile {
public:
    // Opens `path` (through any link it is; created when absent) and reads
    // it. Raises GException naming the file when it cannot be opened or read.
    explicit ResumeFile(const std::string& path);
    ~ResumeFile();
    ResumeFile(const ResumeFile&) = delete;
    ResumeFile& operator=(const ResumeFile&) = delete;

    // Whether a line answered `url` (captured at `captured`, for a page of
    // an archive: a line with that "captured"); its bytes that are no UTF-8
    // match the U+FFFD that a JSON line carries for each.
    bool answered(std::string_view url, std::string_view captured = {}) const;
    // Appends `line` and its line feed in one write. Raises GException.
    void append(const std::string& line);

private:
    void read();

    std::string m_path;
    int m_descriptor { -1 };
    std::set<std::string> m_answered;
    bool m_needsLineFeed { false };
};
