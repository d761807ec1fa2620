#include "blocs/bloc.h"
