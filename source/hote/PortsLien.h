#pragma once

// The link's ports of a program that hosts the plug-in beside others (tests running in
// parallel, the pictures' tool): a base of free loopback ports of its own, so that its
// plug-ins and its leader never meet another program's.
namespace hote
{
// The base of as many consecutive free loopback ports as a member tries, chosen at
// random once per process and set in VELMORA_PORT_ESSAI, which the plug-in reads once:
// call it before the first processor is made. 0 when no free range was found.
int portBase();
} // namespace hote
