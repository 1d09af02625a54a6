// Mentions that are no definitions: a forward declaration, an enum class, comments, strings, a macro and a local
// class.
#pragma once

class CWidget;
struct CWidget* MakeWidget();

// An enum class is no class (here it even takes the name of one in another part of the program).
enum class CBase : int { A, B };

/* struct CWidget { int hidden; }; */
// class CWidget : public CBase {
inline const char* WIDGET_TEXT = "a class CWidget { or a struct CWidget final";
inline const char* WIDGET_RAW = R"(a
    class CWidget {
)";
inline const char WIDGET_BRACE = '{';

#define DECLARE_WIDGET \
    class CWidget : public CBase {};

class CHub
{
    void Run()
    {
        // A local class is no namespace-scope definition.
        struct CWidget
        {
        };
    }
};
