// Resource numbers of the Windows program, shared by tarnis.rc and the backend.
#pragma once
#define TARNIS_SETUP_DIALOG 104
