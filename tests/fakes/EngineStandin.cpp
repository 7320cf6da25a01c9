#include "fakes/EngineStandin.h"

#include "engine/TarvexFFI.h"

#include <QLibrary>

#include <stdexcept>

namespace tarvex::test {

namespace {

using ControlFn = char* (*)(const char*);
using FreeFn = void (*)(char*);

} // namespace

Json EngineStandin::control(const Json& command)
{
    // Opening the same file again gives the handle of the library already loaded.
    QLibrary library(TarvexFFI::libraryPath());
    if (!library.load())
        throw std::runtime_error(library.errorString().toStdString());
    const auto control = reinterpret_cast<ControlFn>(library.resolve("TarvexStandinControl"));
    const auto free = reinterpret_cast<FreeFn>(library.resolve("TarvexFreeString"));
    if (!control || !free)
        throw std::runtime_error("not the stand-in engine: " + library.fileName().toStdString());
    const std::string text = json::write(command);
    char* reply = control(text.c_str());
    Json out = json::parse(reply);
    free(reply);
    // Only an explicit "ok": false is a refusal; a reply without that key is returned as it is.
    if (out.is_object() && out.contains("ok") && out["ok"] == false)
        throw std::runtime_error("stand-in refused " + text + ": " + out.value("error", std::string()));
    return out;
}

void EngineStandin::reset()
{
    control({{"cmd", "reset"}});
}

void EngineStandin::script(const char* exportName, Json settings)
{
    // Written after the caller's settings, so these two keys win over equal ones in them.
    settings["cmd"] = "script";
    settings["export"] = exportName;
    control(settings);
}

void EngineStandin::unscript(const char* exportName)
{
    Json cmd = {{"cmd", "unscript"}};
    if (exportName)
        cmd["export"] = exportName;
    control(cmd);
}

void EngineStandin::release(const char* exportName)
{
    Json cmd = {{"cmd", "release"}};
    if (exportName)
        cmd["export"] = exportName;
    control(cmd);
}

Json EngineStandin::calls(const char* exportName, bool clear)
{
    Json cmd = {{"cmd", "calls"}, {"clear", clear}};
    if (exportName)
        cmd["export"] = exportName;
    return control(cmd)["calls"];
}

Json EngineStandin::state()
{
    return control({{"cmd", "state"}});
}

void EngineStandin::set(Json settings)
{
    settings["cmd"] = "set";
    control(settings);
}

} // namespace tarvex::test
