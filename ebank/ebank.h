#pragma once
// Everything of the document library.

#include "ebank/ebstream.h"
#include "ebank/element.h"
#include "ebank/exception.h"
#include "ebank/field.h"
#include "ebank/ini.h"
#include "ebank/iniplus.h"
#include "ebank/list.h"
#include "ebank/locker.h"
#include "ebank/row.h"
#include "ebank/string_buffer.h"
#include "ebank/string_util.h"
#include "ebank/string_vector.h"
#include "ebank/sys_date_time.h"
#include "ebank/xml_format.h"
#include "ebank/xml_reader.h"
#include "ebank/xml_writer.h"

#ifdef EBANK_MAIN_PROGRAM
#include "ebank/main/base64.h"
#include "ebank/main/conversions.h"
#include "ebank/main/file_io.h"
#endif
