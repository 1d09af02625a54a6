// A scratch folder for one test: made fresh (a unique name under the system's temporary folder) and removed with
// all it holds when the object goes. CScratchCurrentDir also makes it the current directory meanwhile, for code
// that writes relative paths such as data/...
#pragma once

#include "platform/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class CScratchDir
{
public:
    // tag names the folder (valmora-<tag>-XXXXXX), so a folder left by a crashed test says where it came from.
    explicit CScratchDir(const std::string& tag = "test")
    {
        const std::string pattern = (std::filesystem::temp_directory_path() / ("valmora-" + tag + "-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp makes the folder with a name no other test process holds.
        if (!mkdtemp(name.data()))
            throw std::runtime_error("cannot make a scratch folder from " + pattern);
        m_Path = name.data();
    }
    ~CScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    // Writes text to name (folders in it made as needed); the path written.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = *this / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    std::string m_Path;
};

class CScratchCurrentDir : public CScratchDir
{
public:
    explicit CScratchCurrentDir(const std::string& tag = "test") : CScratchDir(tag), m_Old(GetCurrentDir())
    {
        if (!SetCurrentDir(Path()))
            throw std::runtime_error("cannot enter the scratch folder " + Path());
    }
    ~CScratchCurrentDir() { SetCurrentDir(m_Old); }

private:
    std::string m_Old;
};
