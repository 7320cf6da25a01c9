// Holds the precompiled header that every test reuses; never run.
int main()
{
    return 0;
}
