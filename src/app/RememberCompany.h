#pragma once

class Session;

// Local data belongs to one company: after a successful sign-in to another company than
// the stored one, the old company's task tables and announcement are discarded first.
void RememberCompany(Session& session);
