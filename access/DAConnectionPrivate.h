// access/DAConnectionPrivate.h - what the statement and data-set components
// share of their bond to a connection (access/DASQL.cpp,
// access/DADataSet.cpp; defined in access/DAConnectionOps.cpp).
#pragma once

#include "access/DAConnection.h"

#include <functional>

namespace renovo {

// The common part of a statement's and a data set's SetConnection: a
// client that uses Old (nullptr: none) closes through Close and leaves it
// when it registered with it; then Value goes into Connection and the
// client registers with it for its connect notifications. Connection and
// RegisteredWith are the component's members.
void MoveClientToConnection(TDAConnectionClient& Client, TCustomDAConnection* Old,
                            const std::function<void()>& Close, TCustomDAConnection*& Connection,
                            TCustomDAConnection*& RegisteredWith, TCustomDAConnection* Value);

} // namespace renovo
