#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A LAN in a box for the tests: hosts on one Ethernet bridge, each host in a
# network namespace of its own with a real decoyd on every given port, and a
# client namespace in which the given command runs. The bridge has a
# namespace of its own too, so nothing is added to the machine's own network
# namespace, and the addresses (10.77.0.0/24) exist only inside the box.
#
#   lanbox.sh [--hosts N] [--ports "P ..."] [--decoyd PATH] -- COMMAND [ARGS]
#   lanbox.sh --wan [--ipv6] [--rtts "MS ..."] [--master-rtt MS] [--master-cmd CMD]
#             [--ports "P ..."] [--decoyd PATH] -- COMMAND [ARGS]
#   lanbox.sh --check LEDGER
#
# With --wan the box is an internet in a box instead: no bridge, but VDE
# switches (vde_switch), one per host and one in the middle, each host's
# joined to the middle one by a wire (wirefilter) that delays what passes
# it, so that each host is a round trip of its own away from the client
# (--rtts, one value per host in milliseconds; WanRtts below without it).
# The taps (vde_plug2tap) carry fixed Ethernet addresses and every
# neighbour is entered by hand, so no ARP request ever goes out: the first
# datagram to a host takes its round trip and no more. One more host, the
# master host, sits --master-rtt away (50 ms) without a decoyd; --master-cmd
# runs there (through bash -c, with the variables below set), for a fake
# master that lists the other hosts; the command starts once it has printed
# its first line.
#
# With --ipv6 (an internet in a box) the hosts answer on IPv6 alone: each
# has the unique local address fd77::<n>/64 and no IPv4 address, the client
# has fd77::254 beside its IPv4 one, and the master host stays IPv4 (a
# master's entries are IPv4). The addresses are added with nodad, so that
# no bind waits for duplicate address detection, no link-local address is
# made and no router is asked for; the neighbours are entered by hand as
# for IPv4. IPv6 stays off in every namespace without --ipv6, and in the
# bridge's and the master's with it.
#
# The command runs in the client namespace and sees:
#   LANBOX_BROADCAST  the LAN's broadcast address
#   LANBOX_CLIENT     the client's own address
#   LANBOX_HOSTS      the hosts' addresses in host order, blank-separated
#   LANBOX_PORTS      the ports every host's decoyds listen on
#   LANBOX_SERVERS    every host on every port, "address:port", blank-separated
#   LANBOX_LOGS       folder of the decoyd logs, one "<address>-<port>.log" each
# and with --wan also:
#   LANBOX_RTTS       the round trip set for each host, in host order, in ms
#   LANBOX_MASTER     the master host's address
#   LANBOX_MASTER_RTT the round trip set for it, in ms
# and with --ipv6 also (LANBOX_HOSTS then holds "fd77::<n>", LANBOX_SERVERS
# "[fd77::<n>]:port", and LANBOX_LOGS "fd77::<n>-<port>.log"):
#   LANBOX_CLIENT6    the client's IPv6 address
# (--master-cmd's output goes to master.log in LANBOX_LOGS).
#
# Everything the box made goes when it ends, however it ends: a trap removes
# it on exit and on INT, TERM and HUP, and a guard process outside the
# command's process tree removes it should the script itself be killed
# (a test runner's time-out kills with SIGKILL). decoyd also dies with the
# script (parent-death signal).
#
# With LANBOX_LEDGER set to a folder, every namespace and process the box
# made is recorded there; --check then tells whether any of them is left.
#
# Exit status: the command's; 77 when no box can be made here (not root, or
# no network namespaces), which ctest reports as a skip; 1 when the box
# itself could not be built.
set -uo pipefail

readonly Network=10.77.0
readonly Network6=fd77:
readonly ClientHost=254
readonly MasterHost=250
# Twenty hosts from 20 to 450 ms away; the last two beyond the client's
# 300 ms repeat.
readonly WanRtts="20 30 40 50 60 75 90 105 120 140 160 180 200 220 240 260 275 290 350 450"
readonly SkipCode=77

Say() { echo "lanbox: $*" >&2; }

# The start time of a process (field 22 of its stat), empty when it is gone:
# a process id with the same start time is the same process.
StartTime() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }  # the name in parentheses may hold blanks
    set -- $stat
    echo "${20}"
}

# Ends every process in the box's namespaces and removes the namespaces and
# the run folder. $1: the box's process id (all its namespaces are named
# "bvlan-<pid>-..."), $2: the run folder. Every process in those namespaces
# was started there by the box or by the command it ran.
Teardown() {
    local prefix="bvlan-$1-" ns pid tries signal
    local -a mine=()
    for ns in $(ip netns list 2>/dev/null | cut -d' ' -f1); do
        case "$ns" in "$prefix"*) mine+=("$ns") ;; esac
    done
    for signal in TERM KILL; do
        for ns in "${mine[@]}"; do
            for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -"$signal" "$pid" 2>/dev/null; done
        done
        for ((tries = 0; tries < 40; tries++)); do
            local left=""
            for ns in "${mine[@]}"; do left+=$(ip netns pids "$ns" 2>/dev/null); done
            [ -z "$left" ] && break 2
            sleep 0.05
        done
    done
    for ns in "${mine[@]}"; do ip netns del "$ns" 2>/dev/null; done
    [ -n "$2" ] && rm -rf "$2"
}

# The guard: waits until the box's script is gone, then tears the box down.
# Started in a session of its own, so a kill of the script's process tree
# does not reach it. $1: the script's pid, $2: its start time, $3: the run
# folder, $4: the ledger file or empty.
Guard() {
    [ -n "$4" ] && echo "pid $$ $(StartTime $$)" >>"$4"
    # A FIFO that only the guard holds never has data: read -t sleeps
    # without starting a process.
    local tick
    mkfifo "$3/guard-tick" && exec {tick}<>"$3/guard-tick" || return 1
    while [ "$(StartTime "$1")" = "$2" ]; do read -r -t 0.2 -u "$tick" _; done
    Teardown "$1" "$3"
}

# Nothing the ledger recorded is left: no namespace of that name or inode
# (a namespace lives on while a process is in it), no recorded process, no
# link of the box's in the machine's own namespace. Waits a little for
# guards that are still finishing.
Check() {
    local ledger="$1" kind name inode pid start tag waited=0 leftovers
    shopt -s nullglob
    while :; do
        leftovers=""
        local -A inodes=()
        for file in "$ledger"/*.run; do
            while read -r kind name inode; do
                case "$kind" in
                netns)
                    ip netns list | cut -d' ' -f1 | grep -qx "$name" && leftovers+="namespace $name"$'\n'
                    inodes[$inode]=$name
                    ;;
                pid)
                    pid=$name start=$inode
                    # A zombie has ended; only its parent's reaping is due.
                    [ -n "$start" ] && [ "$(StartTime "$pid")" = "$start" ] &&
                        ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null &&
                        leftovers+="process $pid ($(cat "/proc/$pid/cmdline" 2>/dev/null | tr '\0' ' '))"$'\n'
                    ;;
                tag)
                    tag=$name
                    ip -o link show | cut -d: -f2 | grep -q "^ bv$tag" &&
                        leftovers+="link bv$tag... in the machine's namespace"$'\n'
                    ;;
                esac
            done <"$file"
        done
        if [ ${#inodes[@]} -gt 0 ]; then
            local link
            while read -r inode link; do
                [ -n "${inodes[$inode]:-}" ] && leftovers+="process ${link//[^0-9]/} in namespace ${inodes[$inode]}"$'\n'
            done < <(stat -L -c '%i %n' /proc/[0-9]*/ns/net 2>/dev/null)
        fi
        [ -z "$leftovers" ] && break
        [ $waited -ge 100 ] && break
        sleep 0.1
        waited=$((waited + 1))
    done
    local runs=("$ledger"/*.run)
    if [ -n "$leftovers" ]; then
        echo "Left behind by the LAN tests:"
        echo -n "$leftovers"
        return 1
    fi
    echo "The LAN tests left nothing behind (${#runs[@]} boxes recorded)."
}

if [ "${1:-}" = "--guard" ]; then
    Guard "$2" "$3" "$4" "${5:-}"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the LAN tests build network namespaces, which needs root (running as uid $(id -u))."
    exit $SkipCode
fi
if ! command -v ip >/dev/null; then
    Say "ip is missing: scripts/setup.sh installs iproute2"
    exit 1
fi

if [ "${1:-}" = "--check" ]; then
    [ $# -eq 2 ] || { Say "usage: lanbox.sh --check LEDGER"; exit 1; }
    Check "$2"
    exit
fi

hosts=20
ports=27910
decoyd="$(dirname "$0")/../../build/fakeserver/decoyd"
wan=false ipv6=false rtts=$WanRtts masterRtt=50 masterCmd="" hostsGiven=false
while [ $# -gt 0 ]; do
    case "$1" in
    --hosts) hosts=$2 hostsGiven=true; shift 2 ;;
    --ports) ports=$2; shift 2 ;;
    --decoyd) decoyd=$2; shift 2 ;;
    --wan) wan=true; shift ;;
    --ipv6) wan=true ipv6=true; shift ;;
    --rtts) wan=true rtts=$2; shift 2 ;;
    --master-rtt) wan=true masterRtt=$2; shift 2 ;;
    --master-cmd) wan=true masterCmd=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
if $wan; then
    $hostsGiven && { Say "--hosts and --wan: with --wan, --rtts gives the hosts"; exit 1; }
    read -r -a rttList <<<"$rtts"
    hosts=${#rttList[@]}
    for rtt in "${rttList[@]}" "$masterRtt"; do
        [[ "$rtt" =~ ^[0-9]+$ ]] && [ "$rtt" -le 5000 ] || { Say "bad round trip: $rtt (0 to 5000 ms)"; exit 1; }
    done
fi
if [ $# -eq 0 ] || ! [[ "$hosts" =~ ^[0-9]+$ ]] || [ "$hosts" -lt 1 ] || [ "$hosts" -gt 200 ]; then
    Say "usage: lanbox.sh [--hosts 1..200] [--ports \"P ...\"] [--decoyd PATH] -- COMMAND [ARGS]"
    Say "       lanbox.sh --wan [--ipv6] [--rtts \"MS ...\"] [--master-rtt MS] [--master-cmd CMD] [--ports \"P ...\"]"
    Say "                 [--decoyd PATH] -- COMMAND [ARGS]"
    exit 1
fi
if $wan; then
    for program in vde_switch wirefilter vde_plug2tap; do
        command -v $program >/dev/null || { Say "$program is missing: scripts/setup.sh installs vde2"; exit 1; }
    done
fi
for port in $ports; do
    [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || { Say "bad port: $port"; exit 1; }
done
if ! [ -x "$decoyd" ]; then
    Say "no decoyd at $decoyd (build first, or give --decoyd)"
    exit 1
fi
decoyd=$(realpath "$decoyd")

# Names unique to this run: the namespaces carry the script's pid, the links
# a short tag made from it (a link name has at most 15 characters).
tag="" n=$$
digits=0123456789abcdefghijklmnopqrstuvwxyz
while :; do tag="${digits:n%36:1}$tag"; n=$((n / 36)); [ $n -eq 0 ] && break; done
prefix="bvlan-$$"
bridgeNs="$prefix-bridge"
clientNs="$prefix-client"
run=$(mktemp -d "${TMPDIR:-/tmp}/lanbox.XXXXXX") || exit 1
chmod 755 "$run"  # the command may run as another user and must read the logs
mkdir "$run/logs"
# decoyd reads Escape from standard input and a VDE program its commands, and
# vde_switch ends at the end of its input: they get a FIFO that each holds
# open for writing itself, so none sees a key nor the end of its input.
mkfifo "$run/keys" || exit 1
ledger=""
if [ -n "${LANBOX_LEDGER:-}" ]; then
    mkdir -p "$LANBOX_LEDGER" && ledger="$LANBOX_LEDGER/$$.run"
    echo "tag $tag" >>"$ledger"
fi
Record() {
    [ -n "$ledger" ] && echo "pid $1 $(StartTime $1)" >>"$ledger"
    return 0
}

exec {stdin}<&0
commandPid=-1
Interrupted() {
    trap '' INT TERM HUP
    if [ $commandPid -gt 0 ]; then
        kill -TERM $commandPid 2>/dev/null
        wait $commandPid 2>/dev/null
    fi
    exit $((128 + $1))
}
trap 'Teardown $$ "$run"' EXIT
trap 'Interrupted 2' INT
trap 'Interrupted 15' TERM
trap 'Interrupted 1' HUP
setsid -f "$BASH" "$0" --guard $$ "$(StartTime $$)" "$run" "$ledger" </dev/null >/dev/null 2>&1

# Makes a namespace with its loopback up and IPv6 off (the LAN carries only
# what the tests send), and records it. With $2 "ipv6" IPv6 stays on, but
# without link-local addresses, router solicitations or duplicate address
# detection, so that only the tests' datagrams cross the wires there too.
MakeNamespace() {
    ip netns add "$1" || return 1
    [ -n "$ledger" ] && echo "netns $1 $(stat -L -c %i "/run/netns/$1")" >>"$ledger"
    ip -n "$1" link set lo up || return 1
    if [ "${2:-}" = ipv6 ]; then
        ip netns exec "$1" sh -c 'for c in all default; do cd /proc/sys/net/ipv6/conf/$c &&
            echo 0 >disable_ipv6 && echo 1 >addr_gen_mode && echo 0 >router_solicitations &&
            echo 0 >accept_ra && echo 0 >dad_transmits; done' 2>/dev/null || return 1
    else
        ip netns exec "$1" sh -c 'for c in all default; do echo 1 >/proc/sys/net/ipv6/conf/$c/disable_ipv6; done' \
            2>/dev/null
    fi
    return 0
}

# The address lanbox gives host $1 in the IPv6 box.
Address6() { echo "$Network6:$1"; }

if ! ip netns add "$bridgeNs" 2>"$run/error"; then
    echo "SKIP: no network namespaces can be made here: $(cat "$run/error")"
    exit $SkipCode
fi
ip netns del "$bridgeNs"

# Joins namespace $1 to the bridge under address $2 (its last byte), its end
# of the link named bv<tag>e<name>, the bridge's end bv<tag>p<name>.
Attach() {
    local ns=$1 host=$2 name=$3
    ip -n "$bridgeNs" link add "bv${tag}p$name" type veth peer name "bv${tag}e$name" netns "$ns" &&
        ip -n "$bridgeNs" link set "bv${tag}p$name" master "bv${tag}b" up &&
        ip -n "$ns" addr add "$Network.$host/24" broadcast "$Network.255" dev "bv${tag}e$name" &&
        ip -n "$ns" link set "bv${tag}e$name" up
}

Build() {
    MakeNamespace "$bridgeNs" || return 1
    ip -n "$bridgeNs" link add "bv${tag}b" type bridge &&
        ip -n "$bridgeNs" link set "bv${tag}b" up || return 1
    MakeNamespace "$clientNs" && Attach "$clientNs" $ClientHost c || return 1
    local i
    for ((i = 1; i <= hosts; i++)); do
        MakeNamespace "$prefix-host$i" && Attach "$prefix-host$i" $i "$i" || return 1
    done
}

# Runs a program in namespace $1 in the background, dying with the script,
# its standard input the FIFO; recorded. $2: its log, then the command.
Spawn() {
    local ns=$1 log=$2
    shift 2
    ip netns exec "$ns" setpriv --pdeathsig KILL -- "$@" <>"$run/keys" >"$log" 2>&1 &
    Record $!
}

# Waits up to 5 s for a command to succeed.
Await() {
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        "$@" && return 0
        sleep 0.05
    done
    Say "gave up waiting for: $*"
    return 1
}

# The internet in a box. The VDE programs run in the bridge's namespace (they
# use no network there, only their sockets in the run folder), so that the
# teardown finds them as it finds everything else. Host n's tap is
# bv<tag>e<n> with the Ethernet address 02:62:76:00:00:<n>.
Mac() { printf '02:62:76:00:00:%02x' "$1"; }
SwitchUp() { [ -S "$1/ctl" ]; }
WireUp() { grep -q "starting" "$1"; }
LinkThere() { ip -n "$1" link show "$2" >/dev/null 2>&1; }

# A VDE switch with its sockets in folder $1.
StartSwitch() {
    Spawn "$bridgeNs" "$1.log" vde_switch -s "$1" && Await SwitchUp "$1"
}

# A tap named $3 in namespace $1 plugged into the switch $2, as host $4,
# with its IPv4 address, its IPv6 one or both ($5: 4, 6 or 46).
Plug() {
    local ns=$1 switch=$2 link=$3 host=$4 families=${5:-4}
    Spawn "$ns" "$run/vde/$link.log" vde_plug2tap -s "$switch" "$link" && Await LinkThere "$ns" "$link" &&
        ip -n "$ns" link set "$link" address "$(Mac "$host")" || return 1
    if [[ "$families" == *4* ]]; then
        ip -n "$ns" addr add "$Network.$host/24" broadcast "$Network.255" dev "$link" || return 1
    fi
    if [[ "$families" == *6* ]]; then
        ip -n "$ns" -6 addr add "$(Address6 "$host")/64" dev "$link" nodad || return 1
    fi
    ip -n "$ns" link set "$link" up
}

# Host $2 in namespace $1, $3 ms away: a switch of its own, wired to the
# middle one with half the delay each way, and the neighbour entries, of
# IPv4 or ($4 6) of IPv6.
AttachFar() {
    local ns=$1 host=$2 rtt=$3 family=${4:-4} switch="$run/vde/host$2"
    local log="$run/vde/wire$2.log"
    StartSwitch "$switch" &&
        Spawn "$bridgeNs" "$log" wirefilter -v "$switch:$run/vde/middle" -d "RL$((rtt / 2))" -d "LR$((rtt - rtt / 2))" &&
        Await WireUp "$log" &&
        Plug "$ns" "$switch" "bv${tag}e$host" "$host" "$family" || return 1
    if [ "$family" = 6 ]; then
        ip -n "$ns" -6 neigh replace "$(Address6 $ClientHost)" lladdr "$(Mac $ClientHost)" nud permanent \
            dev "bv${tag}e$host" &&
            ip -n "$clientNs" -6 neigh replace "$(Address6 "$host")" lladdr "$(Mac "$host")" nud permanent \
                dev "bv${tag}ec"
    else
        ip -n "$ns" neigh replace "$Network.$ClientHost" lladdr "$(Mac $ClientHost)" nud permanent \
            dev "bv${tag}e$host" &&
            ip -n "$clientNs" neigh replace "$Network.$host" lladdr "$(Mac "$host")" nud permanent dev "bv${tag}ec"
    fi
}

# The switches learn where each Ethernet address is from the frames it
# sends; until then they send a frame for it out of every port, through
# every wire, and the first requests to the hosts came late. So every host
# sends one datagram to the client's discard port (nothing listens there)
# before the command starts, and the box waits until the farthest has
# crossed its wire.
TeachSwitches() {
    local ns longest=$masterRtt rtt
    for rtt in "${rttList[@]}"; do [ "$rtt" -gt "$longest" ] && longest=$rtt; done
    for ns in "$@"; do
        ip netns exec "$ns" bash -c "echo >/dev/udp/$Network.$ClientHost/9" 2>/dev/null ||
            ip netns exec "$ns" bash -c "echo >/dev/udp/$(Address6 $ClientHost)/9" 2>/dev/null
    done
    sleep "$(((longest / 2 + 100) / 1000)).$(printf '%03d' $(((longest / 2 + 100) % 1000)))"
}

BuildWan() {
    local family=4 clientFamilies=4 stack=""
    $ipv6 && family=6 clientFamilies=46 stack=ipv6
    MakeNamespace "$bridgeNs" && mkdir "$run/vde" && StartSwitch "$run/vde/middle" || return 1
    MakeNamespace "$clientNs" $stack && Plug "$clientNs" "$run/vde/middle" "bv${tag}ec" $ClientHost $clientFamilies ||
        return 1
    local i
    local -a far=()
    for ((i = 1; i <= hosts; i++)); do
        MakeNamespace "$prefix-host$i" $stack && AttachFar "$prefix-host$i" $i "${rttList[i - 1]}" $family || return 1
        far+=("$prefix-host$i")
    done
    MakeNamespace "$prefix-master" && AttachFar "$prefix-master" $MasterHost "$masterRtt" || return 1
    TeachSwitches "${far[@]}" "$prefix-master"
}

# The address host $1 answers at: IPv4's, or IPv6's in the IPv6 box.
HostAddress() { if $ipv6; then Address6 "$1"; else echo "$Network.$1"; fi; }

StartServers() {
    local i port log
    local -a logs=()
    for ((i = 1; i <= hosts; i++)); do
        for port in $ports; do
            log="$run/logs/$(HostAddress $i)-$port.log"
            Spawn "$prefix-host$i" "$log" "$decoyd" "$port"
            logs+=("$log")
        done
    done
    # Every decoyd prints "socket = " once it is bound. (By name: a log
    # exists only once its decoyd's shell has opened it.)
    local waited
    for log in "${logs[@]}"; do
        for ((waited = 0; waited < 200; waited++)); do
            grep -qs "socket = " "$log" && continue 2
            sleep 0.05
        done
        Say "a decoyd did not start: $log:"
        cat "$log" >&2
        return 1
    done
}

if $wan; then BuildWan; else Build; fi || {
    Say "the LAN could not be built"
    exit 1
}
StartServers || exit 1

hostList="" serverList=""
for ((i = 1; i <= hosts; i++)); do
    hostList+="${hostList:+ }$(HostAddress $i)"
    for port in $ports; do
        if $ipv6; then serverList+="${serverList:+ }[$(Address6 $i)]:$port"
        else serverList+="${serverList:+ }$Network.$i:$port"; fi
    done
done
export LANBOX_BROADCAST="$Network.255" LANBOX_CLIENT="$Network.$ClientHost" LANBOX_HOSTS="$hostList" \
    LANBOX_PORTS="$ports" LANBOX_SERVERS="$serverList" LANBOX_LOGS="$run/logs"
unset LANBOX_RTTS LANBOX_MASTER LANBOX_MASTER_RTT LANBOX_CLIENT6
$ipv6 && export LANBOX_CLIENT6="$(Address6 $ClientHost)"
if $wan; then
    export LANBOX_RTTS="${rttList[*]}" LANBOX_MASTER="$Network.$MasterHost" LANBOX_MASTER_RTT=$masterRtt
    # A master prints its first line once it listens (decoyd and the fake
    # master both do); the command starts after it, or after 5 s.
    if [ -n "$masterCmd" ]; then
        Spawn "$prefix-master" "$run/logs/master.log" bash -c "$masterCmd"
        Await test -s "$run/logs/master.log"
    fi
fi

# In the background, so that the traps run as soon as a signal comes; with
# the script's own standard input, which a background job would not get.
ip netns exec "$clientNs" "$@" <&$stdin {stdin}<&- &
commandPid=$!
[ -n "$ledger" ] && echo "pid $commandPid $(StartTime $commandPid)" >>"$ledger"
wait $commandPid
status=$?
commandPid=-1
exit $status
