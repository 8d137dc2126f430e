// Where the virtual COM daemon and its users find each other and keep their files. The system
// daemon (run as root) serves /run/nodeweave-vcomd.sock, names its ports /dev/ttyNW<n> and keeps
// its state in /var/lib/nodeweave; a user's daemon serves $XDG_RUNTIME_DIR/nodeweave/control.sock,
// names its ports $XDG_RUNTIME_DIR/nodeweave/ttyNW<n> and keeps its state under
// $XDG_STATE_HOME/nodeweave. A daemon started with one directory keeps all of it there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nw {

struct VcomdPaths {
    std::filesystem::path socket;     // the control socket
    std::filesystem::path link_dir;   // where the ttyNW<n> names are made
    std::filesystem::path state_file; // the mappings, restored at start
    std::filesystem::path lock_file;  // one daemon per socket
};

// The system daemon's paths.
VcomdPaths system_vcomd_paths();
// The calling user's daemon paths; nothing when no runtime directory can be found
// ($XDG_RUNTIME_DIR, else /run/user/<uid> when it exists and is the user's).
std::optional<VcomdPaths> user_vcomd_paths();
// Everything in one directory: control.sock, ttyNW<n>, ports.state, vcomd.lock.
VcomdPaths vcomd_paths_in(const std::filesystem::path& directory);

// The socket a client talks to: $NODEWEAVE_VCOMD_SOCKET when set, else the system socket for
// root and the user's socket for everyone else. Nothing when none can be named.
std::optional<std::filesystem::path> vcomd_socket_path();

// "ttyNW<n>", the name of the port of COM n.
std::string vcom_link_name(int com);

// The folder of the user's own data files ($XDG_DATA_HOME/nodeweave, else
// ~/.local/share/nodeweave); empty when no home directory is known.
std::filesystem::path user_data_dir();

} // namespace nw
