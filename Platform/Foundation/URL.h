#pragma once

#include <string>

namespace ns {

// A URL; file URLs are what the framework uses ("file://" and a percent-encoded path).
class URL {
public:
    URL() = default;
    static URL fileURLWithPath(const std::string& path);
    // Parses an absolute URL text; an empty URL when there is no scheme.
    static URL URLWithString(const std::string& text);

    bool isEmpty() const { return text_.empty(); }
    bool isFileURL() const { return scheme() == "file"; }
    std::string scheme() const;
    const std::string& absoluteString() const { return text_; }
    // The decoded path (file URLs: the file's path).
    std::string path() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    URL URLByAppendingPathComponent(const std::string& component) const;
    URL URLByDeletingLastPathComponent() const;
    URL URLByAppendingPathExtension(const std::string& extension) const;
    URL URLByDeletingPathExtension() const;

    bool operator==(const URL&) const = default;

    static std::string percentEncodePath(const std::string& path);
    static std::string percentDecode(const std::string& text);

private:
    std::string text_;
};

}  // namespace ns
