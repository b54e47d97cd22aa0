#pragma once

// Also read by the resource compiler.
#define IDR_WORKBENCH_MENU 201
#define FUNCTIONS_MENU_POSITION 2

#define ID_OPEN 2001
#define ID_SAVE 2002
#define ID_EXIT 2003
#define ID_CONNECT 2004
#define ID_DISCONNECT 2005
#define ID_UPLOAD 2006
#define ID_DOWNLOAD 2007
#define ID_CANCEL_TRANSFER 2008
#define ID_COMPARE 2009
#define ID_MOTOR 2010
#define ID_CLOSE_FUNCTION 2011

// The entries of the DTM's function list follow, in its order.
#define ID_FIRST_FUNCTION 2100
