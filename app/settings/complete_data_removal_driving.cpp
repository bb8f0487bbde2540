// The interface's meta-object lives beside this file's header.
#include "app/settings/complete_data_removal_driving.h"
