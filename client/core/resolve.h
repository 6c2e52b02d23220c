// SPDX-License-Identifier: GPL-2.0-or-later
// The one step from what a text names to a server's address: the
// configuration's addresses, the masters, the lists' host names and Add
// Server all look up through it. Any thread.
#pragma once

#include "protocol/netaddress.h"

// The address parsed names, with its port: a numeric one as it stands; a
// name through the name service (so_resolve, whose seam the tests set):
// its first IPv4 address, else its first IPv6 one. 1 with *address when
// found; 0 for a name not found or a text that names nothing, reported by
// the caller in its own words. A name may wait on the name service for as
// long as that takes, and can't be interrupted.
int ResolveAddressText(const AddressText& parsed, ServerAddress* address);

// As ResolveAddressText, and *others how many more addresses the name
// stands for beside the one taken (0 for a numeric text). Any thread.
int ResolveAddressTextCounting(const AddressText& parsed, ServerAddress* address, int* others);
// The servers parsed names in each family, with its port: a numeric text
// is its one address; a name gives its first IPv4 address and its first
// IPv6 one, each a server of its own (as a name of both families is
// reached at either). found[0] and found[1], in that order; the count
// filled (0 for a name not found or a text that names nothing). Waits on
// the name service as ResolveAddressText does.
int ResolveAddressFamilies(const AddressText& parsed, ServerAddress found[2]);
