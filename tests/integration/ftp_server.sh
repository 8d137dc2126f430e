#!/bin/sh
# A real FTP server (vsftpd from Debian) for the parameter download tests, run in the devices
# namespace of the private test network:
#
#   ip netns exec $NODEWEAVE_TESTNET_DEVICES_NS tests/integration/ftp_server.sh WORK ADDRESS USER PASSWORD
#
# It listens on ADDRESS:21 only (an address of the devices side, in 198.18.0.0/15) and knows one
# user, USER with PASSWORD, whose home WORK/home is its root: "/usr/sbin/in.telnetd" there is
# WORK/home/usr/sbin/in.telnetd. The user exists only for this server: its
# passwd and shadow lines are bind-mounted over the system's files in a mount namespace of this
# process's own, so nothing outside it changes. Active mode only (passive is off). The script
# ends by becoming vsftpd, so its PID is the server's; stop it with TERM.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 WORK ADDRESS USER PASSWORD" >&2; exit 2; }
work=$1 addr=$2 user=$3 pass=$4
case "$addr" in
  198.18.*|198.19.*) ;;
  *) echo "ftp_server.sh: $addr is outside the test network's range" >&2; exit 2 ;;
esac
# Only where the address is one of this namespace's own: never on the machine's interfaces.
ip -o -4 addr show | grep -q " inet $addr/" || { echo "ftp_server.sh: $addr is not an address here" >&2; exit 2; }

if [ -z "${NW_FTP_PRIVATE_MOUNTS:-}" ]; then
  NW_FTP_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
fi

readonly uid=64242
mkdir -p "$work/home/usr/sbin" "$work/empty" "$work/etc"
chmod 755 "$work" "$work/empty"
chown -R "$uid:$uid" "$work/home"
hash=$(openssl passwd -6 -stdin <<PW
$pass
PW
)
{ grep -v "^$user:" /etc/passwd; echo "$user:x:$uid:$uid::$work/home:/bin/sh"; } >"$work/etc/passwd"
{ grep -v "^$user:" /etc/shadow; echo "$user:$hash:19000:0:99999:7:::"; } >"$work/etc/shadow"
chmod 644 "$work/etc/passwd"
chmod 600 "$work/etc/shadow"
mount --bind "$work/etc/passwd" /etc/passwd
mount --bind "$work/etc/shadow" /etc/shadow

cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$addr
listen_port=21
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
chroot_local_user=YES
allow_writeable_chroot=YES
pasv_enable=NO
port_enable=YES
connect_from_port_20=NO
secure_chroot_dir=$work/empty
pam_service_name=vsftpd
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
userlist_enable=NO
xferlog_enable=YES
vsftpd_log_file=$work/vsftpd.log
log_ftp_protocol=YES
idle_session_timeout=60
data_connection_timeout=30
CONF
exec /usr/sbin/vsftpd "$work/vsftpd.conf"
