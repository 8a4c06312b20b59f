#pragma once

#include "devbackend/route_table.h"

namespace devbackend {

// One function per endpoint group, each in its own file. A new endpoint is one more
// table.add(...) in its group's file (or a new group file added here and to CMakeLists.txt).
void addVersionRoutes(RouteTable &table);         // version_routes.cpp
void addIpRoutes(RouteTable &table);              // ip_routes.cpp
void addCatalogueRoutes(RouteTable &table);       // catalogue_routes.cpp
void addFlagRoutes(RouteTable &table);            // flag_routes.cpp
void addWireGuardConfigRoutes(RouteTable &table); // wireguard_config_routes.cpp
void addAccountRoutes(RouteTable &table);   // account_routes.cpp
void addGoogleRoutes(RouteTable &table);    // google_routes.cpp
void addSupportRoutes(RouteTable &table);   // support_routes.cpp

inline void addAllRoutes(RouteTable &table)
{
    addVersionRoutes(table);
    addIpRoutes(table);
    addCatalogueRoutes(table);
    addFlagRoutes(table);
    addWireGuardConfigRoutes(table);
    addAccountRoutes(table);
    addGoogleRoutes(table);
    addSupportRoutes(table);
}

} // namespace devbackend
