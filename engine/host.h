// What the desktop offers the game: a writable directory, the device language, opening an
// address in the browser, the clipboard and the folder where the player keeps pictures. The
// recording host stands in for it in tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zb {

class Host {
  public:
    virtual ~Host() = default;
    virtual std::string writableDir() const = 0;
    // Language code such as "ja" or "en", lower case.
    virtual std::string language() const = 0;
    // Opens an http or https address in the browser. False when refused or it cannot start.
    virtual bool openUrl(const std::string& url) = 0;
    virtual bool setClipboard(const std::string& text) = 0;
    // Opens a file the game wrote itself (an absolute path to an existing regular file) with the
    // desktop's viewer. False when refused or it cannot start.
    virtual bool openFile(const std::string& path) = 0;
    // Where pictures the game hands the player go: the desktop's pictures folder, then Zabolin.
    virtual std::string picturesDir() const = 0;
};

// "ja" from "ja_JP.UTF-8"; "en" for "C", "POSIX" or nothing.
std::string languageFromLocale(const std::string& locale);
// The language the environment asks for: LC_ALL, then LC_MESSAGES, then LANG.
std::string environmentLanguage();
// Only web addresses are ever handed to the browser.
bool isWebAddress(const std::string& url);
// An absolute path to an existing regular file, free of control characters.
bool isOpenableFile(const std::string& path);
// $XDG_CONFIG_HOME/zabolin/zabolin.conf, else ~/.config/zabolin/zabolin.conf; empty with neither.
std::string configFilePath();

// The player's configuration file: `key=value` lines, `#` starting a comment line, spaces around
// keys and values ignored. A missing file is no configuration and no warning.
struct ConfigFile {
    std::string path;  // as given to readConfigFile; empty: no file at all
    std::map<std::string, std::string> values;
    std::map<std::string, int> lines;  // the line each value came from, counted from 1
    // One line per unknown key or line without "=", naming the file and the line number.
    std::vector<std::string> warnings;
};
ConfigFile readConfigFile(const std::string& path, const std::set<std::string>& knownKeys);

// Creates `path` and its missing parents; the new ones are the owner's alone (0700).
bool makePrivateDirs(const std::string& path);
// The user's pictures folder: XDG_PICTURES_DIR, else the one user-dirs.dirs names (what
// xdg-user-dir reads), else ~/Pictures.
std::string desktopPicturesDir();

class DesktopHost final : public Host {
  public:
    // Empty `dataDir`: XDG_DATA_HOME/zabolin (or ~/.local/share/zabolin). Empty `language`: the
    // environment's.
    DesktopHost(std::string dataDir, std::string language);
    std::string writableDir() const override { return dir_; }
    std::string language() const override { return language_; }
    void setLanguage(std::string code) { language_ = std::move(code); }
    bool openUrl(const std::string& url) override;
    bool setClipboard(const std::string& text) override;
    bool openFile(const std::string& path) override;
    // desktopPicturesDir() + "/Zabolin" unless set.
    std::string picturesDir() const override;
    void setPicturesDir(std::string dir) { pictures_ = std::move(dir); }
    // Creates the directory (and parents) and checks it can be written; false with `error` set.
    bool prepareWritableDir(std::string& error) const;

  private:
    std::string dir_;
    std::string language_;
    std::string pictures_;
};

class RecordingHost final : public Host {
  public:
    std::string writableDir() const override { return dir; }
    std::string language() const override { return lang; }
    bool openUrl(const std::string& url) override {
        if (!isWebAddress(url)) return false;
        opened.push_back(url);
        return true;
    }
    bool setClipboard(const std::string& text) override {
        if (!clipboardWorks) return false;
        clipboard = text;
        return true;
    }
    bool openFile(const std::string& path) override {
        if (!isOpenableFile(path)) return false;
        files.push_back(path);
        return true;
    }
    // Inside the test's own directory unless set: a test never writes to the real one.
    std::string picturesDir() const override {
        return pictures.empty() ? dir + "/Pictures/Zabolin" : pictures;
    }

    std::string dir = ".";
    std::string lang = "en";
    std::vector<std::string> opened;
    std::vector<std::string> files;
    std::string clipboard;
    bool clipboardWorks = true;  // false: like a desktop without a clipboard
    std::string pictures;
};

}  // namespace zb
