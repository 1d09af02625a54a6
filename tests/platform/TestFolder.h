// A scratch folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

class CTestFolder
{
public:
    CTestFolder()
    {
        // mkdtemp fills in the X characters in place, so the template has to be a writable array.
        char templ[] = "/tmp/valmora-test-XXXXXX";
        m_Path = mkdtemp(templ);
    }
    ~CTestFolder() { std::filesystem::remove_all(m_Path); }

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const
    {
        // An ofstream creates no folders, so a name such as "a/b.txt" needs its parent made first.
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << text;
    }

private:
    std::string m_Path;
};
