// The host stand-in: the callback that add-ins call, and what it records of
// them (registrations, menus, alerts, worksheet names).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "frame/host_interface.h"

#define KEDO_HOST_API __attribute__((visibility("default")))

namespace kedo::host {

using host_api::Cell;

// One registration received from an add-in.
struct Registration {
    std::string addin;  // file the add-in was loaded from
    std::string texts[15];  // procedure, type text, function text, argument text, macro type,
                            // category, shortcut, help topic, function help, argument help 1..6
    std::size_t text_count = 0;  // texts the add-in passed (15 from open, 7 from xlAutoRegister)
    void* address = nullptr;     // the procedure's export
    int id = 0;

    const std::string& procedure() const { return texts[0]; }
    const std::string& type_text() const { return texts[1]; }
    const std::string& function_text() const { return texts[2]; }
    const std::string& argument_text() const { return texts[3]; }
    const std::string& category() const { return texts[5]; }
    const std::string& function_help() const { return texts[8]; }
};

struct MenuItem {
    std::string texts[5];  // name, macro, shortcut, status text, help
};

struct Menu {
    MenuItem title;
    std::vector<MenuItem> commands;
};

struct Alert {
    std::string message;
    int type = 0;
};

// An add-in the host has loaded.
struct LoadedAddin {
    std::string path;
    std::string name;  // file name without directory and extension
    void* handle = nullptr;
};

class KEDO_HOST_API HostState {
public:
    HostState();
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // Loads an add-in by file name and calls its open entry point. Returns the
    // add-in or null with `error` set (file not found, not an add-in).
    const LoadedAddin* load(const std::string& path, std::string& error);
    const std::vector<LoadedAddin>& addins() const { return addins_; }

    // Calls a lifecycle entry point of a loaded add-in with that add-in as the
    // caller the host answers get-name for; false when it has no such export.
    bool call_entry(const LoadedAddin& addin, const char* entry);
    Cell* call_entry(const LoadedAddin& addin, const char* entry, Cell* argument);

    // The callback.
    int call(int function, Cell* result, int count, Cell** arguments);

    const std::vector<Registration>& registrations() const { return registrations_; }
    // The registration a worksheet name resolves to (case-insensitive; the
    // latest registration of a name wins); null when unknown.
    const Registration* find(const std::string& function_text) const;
    const std::vector<Menu>& bar(int number);
    const std::vector<Alert>& alerts() const { return alerts_; }
    const std::map<std::string, std::string>& names() const { return names_; }  // upper-case name -> name
    const std::vector<int>& call_log() const { return call_log_; }
    const std::vector<std::string>& messages() const { return messages_; }
    // Host-owned answers handed out and not yet released.
    std::size_t outstanding() const { return owned_.size(); }

    // Forgets what was recorded (registrations, menus, alerts, names, log);
    // loaded add-ins stay loaded.
    void clear_records();

private:
    int do_register(Cell* result, int count, Cell** arguments);
    int do_get_bar(Cell* result, int count, Cell** arguments);
    int do_add_menu(Cell* result, int count, Cell** arguments);
    int do_add_command(Cell* result, int count, Cell** arguments);
    int do_coerce(Cell* result, int count, Cell** arguments);
    void set_text_answer(Cell* result, const std::string& text);

    std::vector<LoadedAddin> addins_;
    const LoadedAddin* caller_ = nullptr;
    std::vector<Registration> registrations_;
    std::map<std::string, std::size_t> by_name_;  // upper-case function text -> registration
    std::map<int, std::vector<Menu>> bars_;
    std::vector<Alert> alerts_;
    std::map<std::string, std::string> names_;
    std::vector<int> call_log_;
    std::vector<std::string> messages_;
    std::vector<unsigned char*> owned_;
    int next_id_ = 1;
};

KEDO_HOST_API HostState& host_state();

// Upper-case copy, for case-insensitive names.
KEDO_HOST_API std::string upper(const std::string& s);

}  // namespace kedo::host
